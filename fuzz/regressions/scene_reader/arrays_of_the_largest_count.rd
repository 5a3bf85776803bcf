product = "KavroRoad"
version = "2.00.43"
project = DBObjectArrayClass
 arrayCount = 40
 arrayItem[1] = DBObjectArrayClass
  arrayCount = 262144
 end DBObjectArrayClass
 arrayItem[2] = DBObjectArrayClass
  arrayCount = 262144
 end DBObjectArrayClass
 arrayItem[3] = DBObjectArrayClass
  arrayCount = 262144
 end DBObjectArrayClass
 arrayItem[4] = DBObjectArrayClass
  arrayCount = 262144
 end DBObjectArrayClass
 arrayItem[5] = DBObjectArrayClass
  arrayCount = 262144
 end DBObjectArrayClass
 arrayItem[6] = DBObjectArrayClass
  arrayCount = 262144
 end DBObjectArrayClass
 arrayItem[7] = DBObjectArrayClass
  arrayCount = 262144
 end DBObjectArrayClass
 arrayItem[8] = DBObjectArrayClass
  arrayCount = 262144
 end DBObjectArrayClass
 arrayItem[9] = DBObjectArrayClass
  arrayCount = 262144
 end DBObjectArrayClass
 arrayItem[10] = DBObjectArrayClass
  arrayCount = 262144
 end DBObjectArrayClass
 arrayItem[11] = DBObjectArrayClass
  arrayCount = 262144
 end DBObjectArrayClass
 arrayItem[12] = DBObjectArrayClass
  arrayCount = 262144
 end DBObjectArrayClass
 arrayItem[13] = DBObjectArrayClass
  arrayCount = 262144
 end DBObjectArrayClass
 arrayItem[14] = DBObjectArrayClass
  arrayCount = 262144
 end DBObjectArrayClass
 arrayItem[15] = DBObjectArrayClass
  arrayCount = 262144
 end DBObjectArrayClass
 arrayItem[16] = DBObjectArrayClass
  arrayCount = 262144
 end DBObjectArrayClass
 arrayItem[17] = DBObjectArrayClass
  arrayCount = 262144
 end DBObjectArrayClass
 arrayItem[18] = DBObjectArrayClass
  arrayCount = 262144
 end DBObjectArrayClass
 arrayItem[19] = DBObjectArrayClass
  arrayCount = 262144
 end DBObjectArrayClass
 arrayItem[20] = DBObjectArrayClass
  arrayCount = 262144
 end DBObjectArrayClass
 arrayItem[21] = DBObjectArrayClass
  arrayCount = 262144
 end DBObjectArrayClass
 arrayItem[22] = DBObjectArrayClass
  arrayCount = 262144
 end DBObjectArrayClass
 arrayItem[23] = DBObjectArrayClass
  arrayCount = 262144
 end DBObjectArrayClass
 arrayItem[24] = DBObjectArrayClass
  arrayCount = 262144
 end DBObjectArrayClass
 arrayItem[25] = DBObjectArrayClass
  arrayCount = 262144
 end DBObjectArrayClass
 arrayItem[26] = DBObjectArrayClass
  arrayCount = 262144
 end DBObjectArrayClass
 arrayItem[27] = DBObjectArrayClass
  arrayCount = 262144
 end DBObjectArrayClass
 arrayItem[28] = DBObjectArrayClass
  arrayCount = 262144
 end DBObjectArrayClass
 arrayItem[29] = DBObjectArrayClass
  arrayCount = 262144
 end DBObjectArrayClass
 arrayItem[30] = DBObjectArrayClass
  arrayCount = 262144
 end DBObjectArrayClass
 arrayItem[31] = DBObjectArrayClass
  arrayCount = 262144
 end DBObjectArrayClass
 arrayItem[32] = DBObjectArrayClass
  arrayCount = 262144
 end DBObjectArrayClass
 arrayItem[33] = DBObjectArrayClass
  arrayCount = 262144
 end DBObjectArrayClass
 arrayItem[34] = DBObjectArrayClass
  arrayCount = 262144
 end DBObjectArrayClass
 arrayItem[35] = DBObjectArrayClass
  arrayCount = 262144
 end DBObjectArrayClass
 arrayItem[36] = DBObjectArrayClass
  arrayCount = 262144
 end DBObjectArrayClass
 arrayItem[37] = DBObjectArrayClass
  arrayCount = 262144
 end DBObjectArrayClass
 arrayItem[38] = DBObjectArrayClass
  arrayCount = 262144
 end DBObjectArrayClass
 arrayItem[39] = DBObjectArrayClass
  arrayCount = 262144
 end DBObjectArrayClass
 arrayItem[40] = DBObjectArrayClass
  arrayCount = 262144
 end DBObjectArrayClass
end DBObjectArrayClass
