/*
 * Feeds scene texts to the reader and compares the resulting tree, the error or the number of
 * objects still alive with what is expected; the writer is checked largely by reading its lines
 * back. A scene is a text of "key = value" lines, in which an object runs from the line that names
 * its class to its end line and binary values carry their length in front. Tests look at the count
 * of live nodes, shared by the whole program, so a tree kept by one of them would upset another.
 * The last part gives reads a memory budget and checks what is charged and when.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <mutex>
#include <limits>

#include "SceneTestClasses.h"
#include "foundation/objectmodel/Errors.h"
#include "foundation/objectmodel/Export.h"
#include "foundation/objectmodel/SceneBudget.h"
#include "platform/ZvAssert.h"
#include "platform/Bitmap.h"
#include "tests/support/Deadline.h"
#include "project/ProjectClass.h"

namespace {

const std::string kHead = "product = \"KavroRoad\"\nversion = \"1.03.28\"\n";

// Puts the length in front as four bytes, lowest first: 12 bytes of content start with 0C 00 00
// 00. No line end follows the content, so the next line of the scene starts right behind it.
std::string Payload(const std::string& bytes) {
    uint32_t n = static_cast<uint32_t>(bytes.size());
    std::string s{char(n), char(n >> 8), char(n >> 16), char(n >> 24)};
    return s + bytes;
}

// The result only points into the tree; obj still owns the node and must outlive its use.
TestNodeClass* Node(const std::unique_ptr<DBObjectClass>& obj) {
    return ZvAs<TestNodeClass>(obj.get());
}

struct ErrorCase {
    const char* what;
    std::string text;
    const char* message; // nullptr: any conversion error
};

} // namespace

TEST(SceneReader, ProductAndVersionOnly) {
    // The version is a global that the last read leaves behind. A value that no file here contains
    // shows that the read really sets it.
    ImportFileVersion = "9.99.99";
    auto top = ReadScene(kHead);
    EXPECT_EQ(top, nullptr);
    EXPECT_EQ(ImportFileVersion, "1.03.28");
    ReadScene("product = \"KavroRoad\"\n");
    EXPECT_EQ(ImportFileVersion, "0.00.00") << "every read starts from 0.00.00";
}

TEST(SceneReader, ReportsItsErrors) {
    // Messages are compared letter by letter, and their spelling tells the failures apart: "invaid
    // file" for a missing equals sign, "Invalid file" for a token in the wrong place, and "invalid
    // file" for characters outside the grammar, wrong end lines and data that stops too early.
    const std::vector<ErrorCase> cases = {
        {"version before product", "version = \"1.00.00\"\n", "no product"},
        {"project before product", "project = TestNodeClass\nend TestNodeClass\n", "no project"},
        {"section before product", "section = TestNodeClass\nend TestNodeClass\n", "no section"},
        {"section list before product", "sectionList = TestNodeClass\nend TestNodeClass\n",
         "no section list"},
        {"model before product", "model = TestNodeClass\nend TestNodeClass\n", "no model"},
        {"tree before product", "tree = TestNodeClass\nend TestNodeClass\n", "no tree"},
        // A project checks its own content at its end: a root refused first and an end line of another
        // class must not reach it.
        {"scene project before product", "project = ProjectClass\nend ProjectClass\n", "no project"},
        {"scene project closed as a sky", kHead + "project = ProjectClass\nend SkyClass\n", "invalid file"},
        {"wrong product", "product = \"Other\"\n", "wrong product"},
        {"product not a string", "product = 1\n", "invalid string"},
        {"empty line", kHead + "\nproject = TestNodeClass\nend TestNodeClass\n", "Invalid file"},
        {"empty line inside", kHead + "project = TestNodeClass\n\nend TestNodeClass\n", "Invalid file"},
        {"no equals", kHead + "project TestNodeClass\n", "invaid file"},
        {"no equals after indices", kHead + "project = TestNodeClass\n a[1] 5\nend TestNodeClass\n",
         "invaid file"},
        {"bad value token", kHead + "project = TestNodeClass\n a = ]\nend TestNodeClass\n", "Invalid file"},
        {"missing value", kHead + "project = TestNodeClass\n a =\nend TestNodeClass\n", "Invalid file"},
        {"end without class", kHead + "project = TestNodeClass\nend\n", "Invalid file"},
        {"line starts with a number", kHead + "5 = 1\n", "Invalid file"},
        {"character outside the grammar", kHead + "project = TestNodeClass\n a = ?\n", "invalid file"},
        {"0xB0 in an identifier", kHead + "ab\xB0 = 1\n", "invalid file"},
        {"bad index separator", kHead + "project = TestNodeClass\n a[1;2] = 1\n", "invalid file"},
        {"bad block separator", kHead + "project = TestNodeClass\n a = <1;2>\n", "invalid file"},
        {"ends inside an object", kHead + "project = TestNodeClass\n number = 1\n", "invalid file"},
        {"last line without LF", kHead + "project = TestNodeClass\nend TestNodeClass", "invalid file"},
        {"wrong end class", kHead + "project = TestRoadClass\nend TestSkyClass\n", "invalid file"},
        {"end with no object open", kHead + "end TestNodeClass\n", "invalid file"},
        {"getter on another kind", kHead + "project = TestNodeClass\n number = \"x\"\nend TestNodeClass\n",
         "invalid double"},
        {"root value not an object", kHead + "project = 5\n", "invalid object"},
        {"payload longer than the file",
         kHead + "project = TestNodeClass\n a = #\n" + Payload("abc").substr(0, 4), "invalid file"},
        {"negative payload length", kHead + "project = TestNodeClass\n a = *\n\xff\xff\xff\xff",
         "invalid file"},
        {"payload length cut short", kHead + "project = TestNodeClass\n a = $\n\x01", "invalid file"},
        {"bitmap longer than the file", kHead + "project = TestNodeClass\n a = @\nBM\x00\x10\x00\x00",
         "invalid file"},
    };
    for (const auto& c : cases) {
        try {
            ReadScene(c.text);
            ADD_FAILURE() << c.what << ": no error";
        } catch (const EImportError& e) {
            // The message follows where it happened.
            const std::string text = e.what(), tail = std::string(": ") + c.message;
            EXPECT_TRUE(text.size() > tail.size() &&
                        text.compare(text.size() - tail.size(), tail.size(), tail) == 0)
                << c.what << ": " << text;
        } catch (const std::exception& e) {
            ADD_FAILURE() << c.what << ": " << e.what();
        }
    }
    // Many cases fail with a project still open, so a reader that dropped its half-built objects
    // on an exception would leave a count above 0.
    EXPECT_EQ(TestNodeClass::Alive, 0) << "a failed read frees what it built";
}

TEST(SceneReader, FailuresNameTheirLineKeyAndObject) {
    const struct Case {
        const char* what;
        std::string text;
        const char* message;
    } cases[] = {
        {"a getter in a nested object",
         kHead + "project = TestNodeClass\n child = TestNodeClass\n  number = \"x\"\n end TestNodeClass\nend "
                 "TestNodeClass\n",
         "line 5, TestNodeClass key \"number\": invalid double"},
        {"indices are part of the key", kHead + "project = TestNodeClass\n a[1][2,3] 5\n",
         "line 4, TestNodeClass key \"a[1,2,3]\": invaid file"},
        {"a root line", "project = TestNodeClass\nend TestNodeClass\n",
         "line 1, key \"project\": no project"},
        {"an end line of another class", kHead + "project = TestRoadClass\nend TestSkyClass\n",
         "line 4, TestRoadClass: invalid file"},
        {"the end of the file inside an object", kHead + "project = TestNodeClass\n number = 1\n",
         "end of file, TestNodeClass: invalid file"},
        {"a token outside the grammar", kHead + "?\n", "line 3: invalid file"},
        // Lines as an editor counts them: the line breaks inside a binary value count too.
        {"a line after a binary value",
         kHead + "project = TestNodeClass\n pad = #\n" + Payload("a\nb\nc\n") + " number = \"x\"\n",
         "line 8, TestNodeClass key \"number\": invalid double"},
        {"a line after a string list",
         kHead + "project = TestNodeClass\n list = $\n" + Payload("a\r\nb\n") + " number = \"x\"\n",
         "line 7, TestNodeClass key \"number\": invalid double"},
    };
    for (const auto& c : cases) {
        try {
            ReadScene(c.text);
            ADD_FAILURE() << c.what << ": no error";
        } catch (const EImportError& e) {
            EXPECT_STREQ(e.what(), c.message) << c.what;
        }
    }
    // Errors keep their class: callers tell a range error from a reader error.
    EXPECT_THROW(ReadScene(kHead + "project = TestNodeClass\n a[1,2,3,4,5,6,7,8,9,10,11] = 1\n"),
                 ERangeError);
}

TEST(SceneReader, ConversionAndRangeErrors) {
    // These are malformed as text: an index that is not a whole number, an empty list, a missing
    // element or digits that break off. Well-formed numbers that do not fit belong to the range
    // errors below.
    const std::vector<std::string> conversion = {
        "a[x] = 1", "a[1.5] = 1", "a[] = 1", "a = <>", "a = <1,>", "a = -", "a = 1e",
    };
    for (const auto& line : conversion)
        EXPECT_THROW(ReadScene(kHead + "project = TestNodeClass\n " + line + "\nend TestNodeClass\n"),
                     EConvertError)
            << line;
    // The limit on the number of indices holds for one bracket and for a chain of them alike.
    // 2147483648 and -2147483649 are each one step beyond a 32-bit integer. For visibilityGroup
    // the number itself is readable, and it fails when the field asks for an integer.
    const std::vector<std::string> range = {
        "a[1,2,3,4,5,6,7,8,9,10,11] = 1",
        "a[1][2][3][4][5][6][7][8][9][10][11] = 1",
        "a[99999999999] = 1",
        "a[2147483648] = 1",
        "a[-2147483649] = 1",
        "visibilityGroup = 3000000000",
    };
    for (const auto& line : range)
        EXPECT_THROW(ReadScene(kHead + "project = TestNodeClass\n " + line + "\nend TestNodeClass\n"),
                     ERangeError)
            << line;
    EXPECT_EQ(TestNodeClass::Alive, 0);
}

// Carriage returns are dropped even inside a string, so "in\rn\r\rer" gives "inner". END with an
// equals sign is an ordinary field, unknown fields are passed over, and a class name on an end
// line matches in either case. After the road has closed, visibilityGroup belongs to the root
// again.
TEST(SceneReader, BuildsTheTreeAndHandsFieldsToTheirObjects) {
    auto top = ReadScene(kHead + "project = TestNodeClass\r\n"
                                 "  number = 2.5\r\n"
                                 "  child = TestRoadClass\r\n"
                                 "    text = \"in\rn\r\rer\"\r\n"
                                 "    child = TestSkyClass\r\n"
                                 "    end TestSkyClass\r\n"
                                 "  END = 1\r\n"
                                 "  unknownName[-2147483648][2147483647] = 7\r\n"
                                 "  end TESTROADCLASS\r\n"
                                 "  visibilityGroup = 4\r\n"
                                 "end TestNodeClass\r\n");
    auto* root = Node(top);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->ClassType(), &TestNodeClass::Class);
    // The root has no owner. Each child is held by its parent's list and points back to that
    // parent, so freeing the root frees them all.
    EXPECT_EQ(root->Owner(), nullptr);
    EXPECT_EQ(root->Number, 2.5);
    EXPECT_EQ(root->VisibilityGroup, 4);
    ASSERT_EQ(root->Kids.size(), 1u);
    auto* road = ZvAs<TestRoadClass>(root->Kids[0].get());
    ASSERT_NE(road, nullptr);
    EXPECT_EQ(road->Owner(), root);
    EXPECT_EQ(road->Text, "inner");
    ASSERT_EQ(road->Kids.size(), 1u);
    EXPECT_EQ(road->Kids[0]->ClassType(), &TestSkyClass::Class);
    EXPECT_EQ(road->Kids[0]->Owner(), road);
}

TEST(SceneReader, ObjectsNobodyTakesAreFreed) {
    {
        // Two objects find no taker: one under a key its parent does not know and one beside the
        // root. Both must be gone while the root lives on, hence a count of 1.
        auto top = ReadScene(kHead + "project = TestNodeClass\n"
                                     "  notAChildKey = TestNodeClass\n"
                                     "  end TestNodeClass\n"
                                     "end TestNodeClass\n"
                                     "stray = TestNodeClass\n"
                                     "end TestNodeClass\n");
        ASSERT_NE(top, nullptr);
        EXPECT_TRUE(Node(top)->Kids.empty());
        EXPECT_EQ(TestNodeClass::Alive, 1);
    }
    EXPECT_EQ(TestNodeClass::Alive, 0);
    // A later root line replaces the earlier one.
    auto top = ReadScene(
        kHead + "project = TestRoadClass\nend TestRoadClass\nproject = TestSkyClass\nend TestSkyClass\n");
    EXPECT_EQ(top->ClassType(), &TestSkyClass::Class);
    // Only the sky is left, so the road was freed when the later root took its place.
    EXPECT_EQ(TestNodeClass::Alive, 1);
}

TEST(SceneReader, SkipsObjectsOfUnregisteredClasses) {
    // An object of an unknown class is skipped up to the end line with its exact name. Its fields
    // are not converted, so the text given for number raises no error, and the road inside is
    // never built. The binary value has to be stepped over by its length, because its content
    // looks just like the end line being searched for.
    auto top = ReadScene(kHead +
                         "project = TestNodeClass\n"
                         "  child = CurveBasicsClass\n"
                         "    number = \"not even a number\"\n"
                         "    child = TestRoadClass\n"
                         "      blob = #\n" +
                         Payload("end CurveBasicsClass\n") +
                         "    end TestRoadClass\n"
                         "  end curvebasicsclass\n" // not the exact name: still skipping
                         "  end CurveBasicsClass\n"
                         "  number = 3\n"
                         "end TestNodeClass\n");
    auto* root = Node(top);
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(root->Kids.empty());
    EXPECT_EQ(root->Number, 3);
    // Just the root is alive: neither the unknown object nor the road inside it was created.
    EXPECT_EQ(TestNodeClass::Alive, 1);
}

TEST(SceneReader, LegacyClassNamesAreRewritten) {
    // "PathClass" is read as "FlightPathClass" wherever it stands, object and end lines alike.
    RegisterTestSceneClasses();
    ClassRef flightPath = DBObjectClass::FindClass("FlightPathClass");
    ASSERT_NE(flightPath, nullptr);
    // A flight path needs a turning point by its end line.
    const std::string onePoint =
        " turningPoint.size = 1\n turningPoint[1] = TurningPointTCTClass\n end TurningPointTCTClass\n";
    auto top = ReadScene(kHead + "section = PathClass\n" + onePoint + "end PathClass\n");
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->ClassType(), flightPath);
    // An end line with the new name closes it too, without regard to case.
    EXPECT_NO_THROW(ReadScene(kHead + "section = PathClass\n" + onePoint + "end FLIGHTPATHCLASS\n"));
    // Other legacy names are rewritten even when nothing is registered under them.
    EXPECT_NO_THROW(ReadScene(
        kHead + "project = TestNodeClass\n child = DxfClass\n end ThreeDeeStudioClass\nend TestNodeClass\n"));
}

TEST(SceneReader, CurveBackupNeedsNoProductAndEndOfDumpFileEndsTheObject) {
    // This key is accepted as a root without a product line, unlike project, section, model and
    // tree.
    auto top = ReadScene("curveBackup = TestNodeClass\nend TestNodeClass\n");
    EXPECT_NE(top, nullptr);

    // The object is complete without an end line: EndOfDumpFile closes it, and the number set
    // before is kept.
    top = ReadScene(kHead + "project = TestNodeClass\n number = 1\n EndOfDumpFile = 1\n");
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(Node(top)->Number, 1);
    // Only while no enclosing object is open.
    EXPECT_THROW(ReadScene(kHead + "project = TestNodeClass\n child = TestNodeClass\n EndOfDumpFile = 1\n"),
                 EImportError);
    // After it, an end line has no object to close.
    EXPECT_THROW(ReadScene(kHead + "project = TestNodeClass\n EndOfDumpFile = 1\nend TestNodeClass\n"),
                 EImportError);
    // The one node is held by top; the two failed reads have freed theirs.
    EXPECT_EQ(TestNodeClass::Alive, 1);
}

TEST(SceneReader, ValueKinds) {
    // In a string, a backslash with three digits gives the character of that decimal code, so \009
    // is a tab. Before any other character the backslash is dropped and the character kept, so \q
    // gives q.
    auto top = ReadScene(kHead + "project = TestNodeClass\n"
                                 "  text = \"a\\\"b\\\\c\\009d\\q\"\n"
                                 "end TestNodeClass\n");
    EXPECT_EQ(Node(top)->Text, std::string("a\"b\\c\td") + "q");

    // The binary values are followed directly by the next field, so the reader must go on exactly
    // where the stated length ends. The 1,500 spaces before n = 1 check that a long run of blanks
    // does not cut the line short.
    top = ReadScene(kHead +
                    "project = ValueProbeClass\n"
                    "\tblock = < 1 , 2.5,-3e2 >\n"
                    "  n = 2.5\n  n = 3.5\n  n = -2.5\n  n=+7\n"
                    "  nan = NAN\n"
                    "  big = 256\n"
                    "  bin = #\n" +
                    Payload("0123456789AB") + "  raw = *\n" + Payload("") + "  list = $\n" +
                    Payload("one\r\ntwo\nthree") +
                    "  idx[1][-2147483648, 2147483647] = 0 trailing words are ignored\n" +
                    std::string(1500, ' ') +
                    "n = 1\n"
                    "end ValueProbeClass\n");
    auto* p = ZvAs<ValueProbeClass>(top.get());
    ASSERT_NE(p, nullptr);
    // Slot 0 of a block is filled with 0 and its values start at index 1.
    EXPECT_EQ(p->block, (ImportBlockType{0, 1, 2.5, -300}));
    // Halves go to the even neighbour: 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2. Adding a half
    // and truncating would give 3 for the first.
    EXPECT_EQ(p->ints, (std::vector<int>{2, 4, -2, 7, 1}));
    EXPECT_EQ(p->bools, (std::vector<bool>{true, true, true, true, true}));
    uint64_t nanBits = 0;
    // A NaN is unequal even to itself, so its bits have to be compared.
    std::memcpy(&nanBits, &p->nan, sizeof nanBits);
    EXPECT_EQ(nanBits, ~uint64_t(0)) << "NAN is the double with every bit set";
    // 256 comes back as false although it is not zero; its lowest byte is 0.
    EXPECT_FALSE(p->bigBool);
    EXPECT_EQ(p->binCount, 12);
    EXPECT_EQ(p->bin, "0123456789AB");
    EXPECT_EQ(p->raw, "");
    // A list breaks at LF and at CR LF, and its last line counts without a line end.
    EXPECT_EQ(p->list, (std::vector<std::string>{"one", "two", "three"}));
    // Indices from separate brackets and from one bracket run together in order, and the ends of
    // the 32-bit range are allowed.
    EXPECT_EQ(p->idx, (ImportIndexList{1, -2147483647 - 1, 2147483647}));
    // The object hears of its end after all its fields, so it can check its content as a whole
    // there.
    EXPECT_EQ(p->seen.back(), "end");
}

TEST(SceneReader, ProgressReachesOneHundredAtTheLastLine) {
    std::vector<double> seen;
    ReadScene(kHead + "project = TestNodeClass\n number = 1\nend TestNodeClass\n",
              [&](double p) { seen.push_back(p); });
    // One report for each line: two from the head and three from the object.
    ASSERT_EQ(seen.size(), 5u);
    EXPECT_DOUBLE_EQ(seen.back(), 100.0);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
}

// The depth and the missing end lines are both reader errors. What counts is that 5,000 open
// levels neither exhaust the stack while reading nor leave nodes behind when the levels already
// built are freed.
TEST(SceneReader, DeepNestingIsRefusedNotACrash) {
    std::string text = kHead + "project = TestNodeClass\n";
    for (int i = 0; i < 5000; ++i)
        text += "child = TestNodeClass\n";
    EXPECT_THROW(ReadScene(text), EImportError);
    EXPECT_EQ(TestNodeClass::Alive, 0);
}

TEST(SceneReader, EmbeddedBitmaps) {
    TBitmap picture;
    picture.SetSize(3, 2);
    picture.SetPixel(2, 1, 0xFF102030u);
    TMemoryStream out;
    ExportClass writer(out);
    writer.WriteString("product", "KavroRoad");
    // The temporary node lives until the end of this statement, which is long enough for the
    // writer to use it.
    writer.WriteObject("project", *std::make_unique<TestNodeClass>(nullptr));
    std::string text = out.AsString();
    // Put a bitmap line and a field after it inside the object.
    TMemoryStream bmp;
    ExportClass bw(bmp);
    bw.WriteBitmap("pic", picture);
    bw.WriteNumber("number", 5);
    std::string inner = bmp.AsString();
    // The bitmap goes in before the class is renamed, since the place is found by the old name.
    // ValueProbeClass is then read in its stead because it has a field for the picture.
    text.insert(text.find("end TestNodeClass"), inner);

    auto replace = [](std::string s, const std::string& from, const std::string& to) {
        // The search goes on behind the inserted text, so a replacement that contains the searched
        // name cannot loop forever.
        for (size_t p = s.find(from); p != std::string::npos; p = s.find(from, p + to.size()))
            s.replace(p, from.size(), to);
        return s;
    };
    text = replace(text, "TestNodeClass", "ValueProbeClass");

    auto top = ReadScene(text);
    auto* p = ZvAs<ValueProbeClass>(top.get());
    ASSERT_NE(p->pic, nullptr);
    EXPECT_EQ(p->pic->Width(), 3);
    EXPECT_EQ(p->pic->Height(), 2);
    // The top byte is masked off, so only the three colour bytes must survive the round trip.
    EXPECT_EQ(p->pic->Pixel(2, 1) & 0xFFFFFFu, 0x102030u);
    EXPECT_EQ(p->Number, 5) << "the next line starts right after the bitmap";

    // Something that is not a BMP becomes a 2 x 2 picture and reading goes on.
    std::string notBmp =
        kHead + "project = ValueProbeClass\n pic = @\nXX345678901234 number = 6\nend ValueProbeClass\n";
    top = ReadScene(notBmp);
    // The old pointer went stale when top took the new tree and freed the previous one.
    p = ZvAs<ValueProbeClass>(top.get());
    ASSERT_NE(p->pic, nullptr);
    EXPECT_EQ(p->pic->Width(), 2);
    EXPECT_EQ(p->pic->Height(), 2);
}

TEST(SceneWriter, LinesReadBackThroughTheReader) {
    struct Case {
        double value;
        const char* text;
    };
    // Two pairs mark where the notation changes: 0.0001 stays plain while 0.00001 becomes 1E-5,
    // and 15 digits before the point stay plain while 16 turn into E15. Exponents have neither a
    // plus sign nor leading zeros, and negative zero keeps its sign.
    const std::vector<Case> numbers = {
        {0, "0"},
        {2.5, "2.5"},
        {-300, "-300"},
        {0.1, "0.1"},
        {1e20, "1E20"},
        {1.5e-7, "1.5E-7"},
        {0.0001, "0.0001"},
        {0.00001, "1E-5"},
        {123456789012345.0, "123456789012345"},
        {1234567890123456.0, "1.234567890123456E15"},
        {1.0 / 3, "0.3333333333333333"},
        {0.1 + 0.2, "0.30000000000000004"},
        {-0.0, "-0"},
        {std::numeric_limits<double>::infinity(), "INF"},
        {-std::numeric_limits<double>::infinity(), "-INF"},
        {std::numeric_limits<double>::max(), "1.7976931348623157E308"},
        {std::numeric_limits<double>::denorm_min(), "4.94065645841247E-324"},
    };
    for (const auto& c : numbers)
        EXPECT_EQ(FormatSceneNumber(c.value), c.text);
    EXPECT_EQ(FormatSceneNumber(std::nan("")), "NAN");

    TMemoryStream out;
    ExportClass w(out);
    w.WriteString("product", "KavroRoad");
    w.WriteRawValue("project", "TestNodeClass");
    // One level puts one space before each line, which the search for "\n number" below depends
    // on.
    w.IndentLevel = 1;
    w.WriteNumber("number", 1.0 / 3);
    // Quotes and backslashes get a backslash, and control characters become three decimal digits:
    // the tab, code 9, is written as \009, where octal would be \011.
    w.WriteString("text", std::string("q\"b\\s\x01\t") + "end");
    w.WriteBoolean("displayedIn[4]", false);
    // The number given at the end must match what was written: two values here, so 2 passes. With
    // -1 no number is claimed and nothing is compared.
    w.BeginBinary("binary");
    w.WriteInt32(-2);
    w.WriteSingle(1.5f);
    w.EndBinary(2);
    w.BeginBinary("measured");
    w.WriteInt32(1);
    w.EndBinary(-1);
    w.IndentLevel = 0;
    w.WriteRawValue("end", "x");
    std::string text = out.AsString();
    EXPECT_NE(text.find("\n number = 0.3333333333333333\r\n"), std::string::npos);
    EXPECT_NE(text.find("text = \"q\\\"b\\\\s\\001\\009end\"\r\n"), std::string::npos);
    EXPECT_NE(text.find("displayedIn[4] = 0\r\n"), std::string::npos);
    text.replace(text.find("end = x"), 7, "end TestNodeClass");

    auto top = ReadScene(text);
    auto* node = Node(top);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->Number, 1.0 / 3);
    EXPECT_EQ(node->Text, std::string("q\"b\\s\x01\t") + "end");
    // The index 4 travels in the key itself, and the reader splits it off again before the field
    // is set.
    EXPECT_FALSE(node->IsDisplayedIn(4));

    // A count that does not match what was written is a programming error.
    TMemoryStream bad;
    ExportClass bw(bad);
    // One value is written but two are claimed.
    bw.BeginBinary("b");
    bw.WriteInt32(1);
    EXPECT_THROW(bw.EndBinary(2), EAssertionFailed);
}

TEST(SceneWriter, EveryNumberReadsBackAsTheSameDouble) {
    // Writes a minimal project, slips one number line in before its end and reads it all back. top
    // keeps the tree alive while Number is copied out.
    auto readBack = [](double value) {
        TMemoryStream out;
        ExportClass w(out);
        w.WriteString("product", "KavroRoad");
        w.WriteObject("project", *std::make_unique<TestNodeClass>(nullptr));
        std::string text = out.AsString();
        TMemoryStream line;
        ExportClass lw(line);
        lw.WriteNumber("number", value);
        text.insert(text.find("end TestNodeClass"), line.AsString());
        const auto top = ReadScene(text);
        return Node(top)->Number;
    };
    // Comparing bits tells -0.0 from 0.0, which == treats as equal, and lets a NaN match itself.
    auto bits = [](double v) {
        uint64_t b;
        std::memcpy(&b, &v, sizeof b);
        return b;
    };
    using limits = std::numeric_limits<double>;
    // The edges of the format: infinities, both ends of the denormal range, the smallest normal
    // and the largest finite values, and both zeros. 9007199254740993 is 2^53 + 1, which a double
    // cannot hold, so the literal is already rounded to 2^53.
    std::vector<double> values = {limits::infinity(),
                                  -limits::infinity(),
                                  limits::denorm_min(),
                                  -limits::denorm_min(),
                                  limits::min() - limits::denorm_min(), // the largest denormal
                                  limits::min(),
                                  limits::max(),
                                  limits::lowest(),
                                  -0.0,
                                  0.0,
                                  1.0 / 3,
                                  0.1 + 0.2,
                                  9007199254740993.0};
    // Doubles of every magnitude, from a fixed sequence of bit patterns.
    uint64_t state = 0x9E3779B97F4A7C15u;
    for (int i = 0; i < 2000; ++i) {
        // The sequence wraps at 64 bits and is the same on each run. Using its values as bit
        // patterns spreads the doubles over the whole range of exponents, which evenly drawn
        // numbers would not do.
        state = state * 6364136223846793005u + 1442695040888963407u;
        double v;
        std::memcpy(&v, &state, sizeof v);
        // Infinities were listed above, and a NaN may change its bits on the way, so neither
        // belongs among the random patterns.
        if (std::isfinite(v)) values.push_back(v);
    }
    for (double v : values)
        EXPECT_EQ(bits(readBack(v)), bits(v)) << FormatSceneNumber(v);

    // Any NaN is written as NAN, which reads back with every bit set.
    EXPECT_EQ(bits(readBack(std::nan(""))), ~uint64_t(0));
    EXPECT_EQ(bits(readBack(-std::nan("1"))), ~uint64_t(0));
}

TEST(SceneReader, InfinitiesAreNumbers) {
    // At the top level an infinity is a field like any other, not an object to skip.
    auto top = ReadScene(kHead + "z = INF\nproject = TestNodeClass\n number = -INF\nend TestNodeClass\n");
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(Node(top)->Number, -std::numeric_limits<double>::infinity());

    top =
        ReadScene(kHead + "project = ValueProbeClass\n block = <INF, -INF, +INF, 1>\nend ValueProbeClass\n");
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(ZvAs<ValueProbeClass>(top.get())->block, (ImportBlockType{0, inf, -inf, inf, 1}));

    // INF must be in capitals, with an optional sign, and nothing may be attached to it.
    for (const char* line : {"a = -INFINITY", "a = +INF5", "a = -inf"})
        EXPECT_THROW(ReadScene(kHead + "project = TestNodeClass\n " + line + "\nend TestNodeClass\n"),
                     EConvertError)
            << line;
    // Infinity is a readable number, so the field gets as far as asking for an integer and fails
    // on the range, not on the conversion.
    EXPECT_THROW(ReadScene(kHead + "project = TestNodeClass\n visibilityGroup = INF\nend TestNodeClass\n"),
                 ERangeError);
}

TEST(SceneWriter, NestedObjectsIndentAndClose) {
    RegisterTestSceneClasses();
    TMemoryStream out;
    ExportClass w(out);
    TestNodeClass node(nullptr);
    w.WriteObject("project", node);
    // A fresh node writes no fields, so just two lines appear: the opening one without indent and
    // the end line one level deeper.
    EXPECT_EQ(out.AsString(), "project = TestNodeClass\r\n end TestNodeClass\r\n");
}

TEST(SceneReader, NumbersConvertLikeTheLibrary) {
    const std::vector<std::string> numbers = {
        "0",
        "-0.0",
        "5.",
        "0.1",
        "1e-5",
        "1.5E+3",
        "-3e2",
        "123456789.987654321",
        "1e27",
        "1e28",
        "1e-28",
        "2.5e-300",
        "9007199254740993",
        "123456789012345678901234",
        "0.000000000000000000000000000001",
        "+7.25",
        "1E0",
        "4294967295.5",
    };
    for (const auto& text : numbers) {
        auto top = ReadScene(kHead + "project = TestNodeClass\n number = " + text + "\nend TestNodeClass\n");
        // The expected value also goes through long double and is then rounded to double, as two
        // roundings can differ from one in the last bit. For 9007199254740993 a wider long double
        // can hold the number, and the second step then rounds it to the even 9007199254740992.
        EXPECT_EQ(Node(top)->Number, static_cast<double>(std::strtold(text.c_str(), nullptr))) << text;
    }
}

// ---------------------------------------------------------------------------
// The memory budget of a read

namespace {

// Elements that count their constructions, in an array that can also grow
// and take memory through keys of its own.
class CountedElementClass : public DBObjectClass {
    ZV_DECLARE_CLASS(CountedElementClass)
public:
    explicit CountedElementClass(TObject* owner) : DBObjectClass(owner) { ++Made; }
    // Counts constructions and never falls, so it also shows elements that were freed again. It is
    // shared by the whole program, and a test must set it to 0 first.
    static inline int Made = 0;
};
ZV_DEFINE_CLASS(CountedElementClass, DBObjectClass)

class CountedArrayClass : public DBObjectArrayClass {
    ZV_DECLARE_CLASS(CountedArrayClass)
public:
    using DBObjectArrayClass::DBObjectArrayClass;
    ClassRef ElementClass() const override { return &CountedElementClass::Class; }
    // Returns true for a key it has dealt with; the others, arrayCount among them, go on to the
    // base class. grow changes the count without passing through arrayCount, and reserve charges
    // memory without allocating any.
    bool ImportField(const std::string& name, const ImportIndexList& indices,
                     ImportVariantClass& value) override {
        if (name == "grow") {
            SetCount(value.AsInteger());
            return true;
        }
        if (name == "reserve") {
            ImportClass::ChargeMemory(value.AsInteger());
            return true;
        }
        return DBObjectArrayClass::ImportField(name, indices, value);
    }
};
ZV_DEFINE_CLASS(CountedArrayClass, DBObjectArrayClass)

void RegisterBudgetClasses() {
    static std::once_flag once;
    // Many tests come through here, and call_once registers the classes just for the first of
    // them.
    std::call_once(once, [] {
        RegisterTestSceneClasses();
        DBObjectClass::RegisterClass(&CountedArrayClass::Class);
    });
}

// The constructor of ImportClass does the whole read, so its errors come out of this call and the
// tree is gone when it returns. The deadline is set up first so that it covers the read, which
// might otherwise run forever on an endless stream.
void ReadWithBudget(TStream& stream, ImportMemoryBudget budget = {}) {
    RegisterBudgetClasses();
    const test_support::Deadline deadline("reading a scene text", std::chrono::seconds(60));
    ImportClass reader(stream, {}, {}, budget);
}
void ReadWithBudget(const std::string& text, ImportMemoryBudget budget = {}) {
    TMemoryStream stream(text);
    ReadWithBudget(stream, budget);
}

// A stream of zero bytes without end or known size, as /dev/zero reads.
class EndlessStream : public TStream {
public:
    // Fills the whole buffer each time and never reports an end. With zero bytes no line feed ever
    // comes, so the reader sees one line that does not stop.
    int64_t Read(void* buffer, int64_t count) override {
        std::memset(buffer, 0, static_cast<size_t>(count));
        return count;
    }
    int64_t Write(const void*, int64_t) override { return 0; }
    // Returns 0 for any move, so seeking to the end tells nothing about the size.
    int64_t Seek(int64_t, TSeekOrigin) override { return 0; }
};

std::string Repeat(const std::string& s, size_t n) {
    std::string out;
    out.reserve(s.size() * n);
    for (size_t i = 0; i < n; ++i)
        out += s;
    return out;
}

// An 8-bit run-length BMP that declares 8,192 x 8,192 pixels in a few bytes.
std::string HugeRleBitmap() {
    auto le32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    auto le16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
    // The file header, the info header and a palette of 256 entries of 4 bytes each.
    const uint32_t offBits = 14 + 40 + 1024;
    // The fields are size, width, height, planes, bits per pixel, compression, data size, two
    // resolutions and two colour counts. Compression 1 means run-length coding, which is why two
    // bytes of data can stand for 67,108,864 pixels.
    std::string info = le32(40) + le32(8192) + le32(8192) + le16(1) + le16(8) + le32(1) + le32(2) +
                       le32(2835) + le32(2835) + le32(256) + le32(0);
    std::string bmp = "BM" + le32(offBits + 2) + le32(0) + le32(offBits) + info + std::string(1024, '\0');
    // The length is given because the first byte is zero, which would end a plain string literal.
    return bmp + std::string("\x00\x01", 2); // end of picture
}

} // namespace

TEST(SceneReaderBudget, HostileInputsEndWithABudgetError) {
    const std::string project = kHead + "project = DBObjectArrayClass\n";
    // Forty inner arrays of 262,144 elements make 10,485,760 objects from about 3 KB of text. Each
    // count may pass on its own, so it is their sum that has to be stopped.
    std::string arrays = project + " arrayCount = 40\n";
    for (int i = 1; i <= 40; ++i)
        arrays += " arrayItem[" + std::to_string(i) +
                  "] = DBObjectArrayClass\n  arrayCount = 262144\n end DBObjectArrayClass\n";
    arrays += "end DBObjectArrayClass\n";
    const struct Case {
        const char* what;
        std::string text;
    } cases[] = {
        {"arrays of the largest count, 3 KB", arrays},
        {"a string list of a million line feeds",
         project + " list = $\n" + Payload(std::string(1 << 20, '\n')) + "end DBObjectArrayClass\n"},
        {"a list of line ends of either kind",
         project + " list = $\n" + Payload(Repeat("\r\n\r", 1 << 19)) + "end DBObjectArrayClass\n"},
        {"a bitmap of 64 M pixels in 1 KB",
         project + " pic = @\n" + HugeRleBitmap() + "end DBObjectArrayClass\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            // The budget is 64 MB plus 16 bytes for each byte of the file. For the list of a
            // million line feeds that makes about 80 MB.
            ReadWithBudget(c.text, {64 << 20, 16});
            ADD_FAILURE() << "no error";
        } catch (const ESceneBudgetError& e) {
            EXPECT_NE(std::string(e.what()).find("the scene needs more memory than its budget"),
                      std::string::npos)
                << e.what();
        }
    }
    EndlessStream zeros;
    // The stream gives no size to scale the budget with, so the error has to come while the line
    // is still growing.
    EXPECT_THROW(ReadWithBudget(zeros, {1 << 20, 16}), EImportError) << "an endless line";
}

TEST(SceneReaderBudget, CountsWhatTheWholeReadCreatedAgainstTheFileSize) {
    // Three arrays of 5,000 elements, each freed again because nobody takes
    // them: about 6 MB created in all.
    const std::string arrays =
        kHead + "project = DBObjectArrayClass\n" +
        Repeat(" a = DBObjectArrayClass\n  arrayCount = 5000\n end DBObjectArrayClass\n", 3);
    const std::string padding = " pad = #\n" + Payload(std::string(256 << 10, 'p'));
    // With 16 bytes for each file byte, 256 KB of padding adds 4 MB, so the arrays that failed at
    // 4 MB now fit. With 0 for each byte the same padding adds nothing and the read fails again.
    const struct Case {
        std::string text;
        ImportMemoryBudget budget;
        bool fits;
    } cases[] = {
        {arrays + "end DBObjectArrayClass\n", {4 << 20, 16}, false},
        {arrays + "end DBObjectArrayClass\n", {8 << 20, 16}, true},
        // 256 KB more file is 4 MB more budget.
        {arrays + padding + "end DBObjectArrayClass\n", {4 << 20, 16}, true},
        {arrays + padding + "end DBObjectArrayClass\n", {4 << 20, 0}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.text.size()) + " bytes, budget " + std::to_string(c.budget.BaseBytes) +
                     " + " + std::to_string(c.budget.BytesPerFileByte) + " per byte");
        if (c.fits)
            EXPECT_NO_THROW(ReadWithBudget(c.text, c.budget));
        else
            EXPECT_THROW(ReadWithBudget(c.text, c.budget), EImportError);
    }
}

TEST(SceneReaderBudget, LinesListsAndBlocksCountToo) {
    // Within 1 MB once, but not twenty times over (or, for the line, at twenty times the length).
    const std::string block = " block = <" + Repeat("1,", 10000) + "1>\n";
    const std::string list = " list = $\n" + Payload(Repeat("ab\n", 1000));
    const struct Case {
        const char* what;
        std::string once, tooMuch;
    } cases[] = {
        {"a long line", " text = \"" + std::string(100 << 10, 'x') + "\"\n",
         " text = \"" + std::string(2000 << 10, 'x') + "\"\n"},
        {"blocks of numbers", block, Repeat(block, 20)},
        {"string lists", list, Repeat(list, 20)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string head = kHead + "project = ValueProbeClass\n", tail = "end ValueProbeClass\n";
        // With 0 bytes for each file byte, a longer text does not raise its own limit. The
        // repeated blocks and lists go to the same field, yet their costs add up.
        EXPECT_NO_THROW(ReadWithBudget(head + c.once + tail, {1 << 20, 0}));
        EXPECT_THROW(ReadWithBudget(head + c.tooMuch + tail, {1 << 20, 0}), EImportError);
    }
}

// A string value is copied out of its line, and its field may keep the copy: it is charged before it is
// made, so that one value cannot take twice what the budget allows. A number line as long is not.
TEST(SceneReaderBudget, AStringValueIsChargedBeforeItIsCopied) {
    const std::string head = kHead + "project = ValueProbeClass\n", tail = "end ValueProbeClass\n";
    const std::string text = " text = \"" + std::string(2000 << 10, 'x') + "\"\n";
    // A line too long for the budget fails while it is read: the message names it, not the key before.
    try {
        ReadWithBudget(head + " number = 1\n" + text + tail, {1 << 20, 0});
        ADD_FAILURE() << "a line beyond the budget accepted";
    } catch (const ESceneBudgetError& e) {
        // rfind from position 0 can match only at the very start, so this checks the beginning of
        // the message and leaves the rest open.
        EXPECT_EQ(std::string(e.what()).rfind("line 5, ValueProbeClass: the scene needs more memory", 0), 0u)
            << e.what();
    }
    const std::string number = " number = 1" + std::string(2000 << 10, ' ') + "\n";
    // The line is just under 2 MB. A string value needs the line and a copy, just under 4 MB: too
    // much for 3 MB but within 5 MB. The number line has the same length through its trailing
    // spaces but is paid for once, so it fits in 3 MB.
    const ImportMemoryBudget threeMB{3 << 20, 0};
    EXPECT_NO_THROW(ReadWithBudget(head + number + tail, threeMB));
    EXPECT_THROW(ReadWithBudget(head + text + tail, threeMB), ESceneBudgetError);
    EXPECT_NO_THROW(ReadWithBudget(head + text + tail, {5 << 20, 0}));
}

TEST(SceneReaderBudget, ArraysArePaidForBeforeTheirElementsExist) {
    const ImportMemoryBudget small{1 << 20, 16};
    auto array = [](const std::string& line) {
        return kHead + "project = CountedArrayClass\n " + line + "\nend CountedArrayClass\n";
    };
    CountedElementClass::Made = 0;
    EXPECT_THROW(ReadWithBudget(array("arrayCount = 200000"), small), EImportError);
    EXPECT_LE(CountedElementClass::Made, 1) << "at most one element to learn its size";
    // Raising the count pays only for the elements it adds: find a count n
    // that fits when 2n does not, then reach n in two steps.
    int n = 1;
    // Doubles n for as long as 2n still fits, which saves this test from knowing how large an
    // element is. The bound stops the search should no count ever be refused.
    while (n < (1 << 20)) {
        try {
            ReadWithBudget(array("arrayCount = " + std::to_string(2 * n)), small);
            n *= 2;
        } catch (const EImportError&) {
            break;
        }
    }
    // If raising the count paid for all elements anew, this would cost nearly 2n elements, about
    // what was just refused. It fits because the second line adds only one.
    EXPECT_NO_THROW(ReadWithBudget(
        array("arrayCount = " + std::to_string(n - 1) + "\n arrayCount = " + std::to_string(n)), small))
        << n;
    // Growth by any other key is counted as soon as it is seen.
    EXPECT_NO_THROW(ReadWithBudget(array("grow = 100"), small));
    EXPECT_THROW(ReadWithBudget(array("grow = 20000"), small), EImportError);
    // Field handlers charge what they allocate themselves.
    EXPECT_NO_THROW(ReadWithBudget(array("reserve = 500000"), small));
    EXPECT_THROW(ReadWithBudget(array("reserve = 2000000"), small), EImportError);
    // Without a read under way there is no budget to charge, so even 2^50 bytes pass without an
    // error.
    EXPECT_NO_THROW(ImportClass::ChargeMemory(int64_t(1) << 50)) << "outside a read";
}

// The range checks that fields share: a value inside its range (ends included) comes back as it is;
// one outside, or no number at all, is a range error that gives the value and the range.
TEST(SceneReader, BoundedValuesGiveTheValueAndItsRange) {
    ImportVariantClass v;
    const struct Case {
        long double number;
        double lo, hi;
        const char* error; // nullptr: inside
    } cases[] = {
        {0, 0, 1000, nullptr},          {1000, 0, 1000, nullptr},
        {1000.5, 0, 1000, "1000.5 is outside 0..1000"}, {-1, 0, 1000, "-1 is outside 0..1000"},
        {1e30L, -1e4, 1e4, "1e+30 is outside -10000..10000"},
        {std::numeric_limits<long double>::infinity(), 0, 1, "+INF is outside 0..1"},
        {std::numeric_limits<long double>::quiet_NaN(), 0, 1, "NAN is outside 0..1"},
    };
    for (const Case& c : cases) {
        v.SetNumber(c.number);
        try {
            // Both outcomes are covered: a value that passes must have no error listed, and an
            // error thrown for a value that should pass is compared with an empty text and fails.
            EXPECT_EQ(ImportBounded(v, c.lo, c.hi), double(c.number));
            EXPECT_EQ(c.error, nullptr);
        } catch (const ERangeError& e) {
            EXPECT_STREQ(e.what(), c.error ? c.error : "");
        }
    }
    // The whole-number form follows the same rule: 1 and 4 pass for the range 1..4, while 0 and 5
    // do not. INT32_MAX as the upper end leaves only the lower one to be checked.
    const struct WholeCase {
        long double number;
        int32_t lo, hi;
        const char* error;
    } wholes[] = {
        {0, 0, INT32_MAX, nullptr},
        {-1, 0, INT32_MAX, "-1 is outside 0..2147483647"},
        {5, 1, 4, "5 is outside 1..4"},
        {1, 1, 4, nullptr},
        {4, 1, 4, nullptr},
        {0, 1, 4, "0 is outside 1..4"},
    };
    for (const WholeCase& c : wholes) {
        v.SetNumber(c.number);
        try {
            EXPECT_EQ(ImportBoundedInteger(v, c.lo, c.hi), int32_t(c.number));
            EXPECT_EQ(c.error, nullptr);
        } catch (const ERangeError& e) {
            EXPECT_STREQ(e.what(), c.error ? c.error : "");
        }
    }
}
