/*
 * Runs the extraction, listing and size functions of the archive code with the settings held in a
 * TZvUnzip. Unzip and View first check for missing settings and then pass the fields on with the
 * callbacks. ErrorText turns result and report codes into text.
 */
#include "foundation/archive/ZvUnzip.h"

// SetNoRecurse is not a member: the setting lives outside the object, so it is put back here.
TZvUnzip::~TZvUnzip() { SetNoRecurse(false); }

int32_t TZvUnzip::Unzip() {
    if (ZipFileName.empty() || (TargetDirectory.empty() && !TargetStream)) return kZipMissingParameter;
    SetNoRecurse(DontRecurse);
    return UnzipMatching(ZipFileName, TargetDirectory, FilesToExtract, OnQuestion, OnUnzipReport, TargetStream,
                         &Cancel);
}

int32_t TZvUnzip::View() {
    if (ZipFileName.empty()) return kZipMissingParameter;
    return ViewZipEntries(ZipFileName, FilesToExtract, OnViewReport);
}

int64_t TZvUnzip::UncompressedSize() { return ZipContentSizes(ZipFileName, compressedTotal_); }

int64_t TZvUnzip::CompressedSize() {
    ZipContentSizes(ZipFileName, compressedTotal_);
    return compressedTotal_;
}

// Codes from -1000 to -1005 are progress reports whose %s is left for the caller to fill. Codes
// not listed, 0 among them, give "Unknown Error".
std::string TZvUnzip::ErrorText(int32_t Code) {
    switch (Code) {
    case -1: return "Error in CRC";
    case -2: return "Error writing";
    case -3: return "Error reading";
    case -4: return "Error in Zip file";
    case -5: return "User Abort";
    case -6: return "Error option not supported";
    case -7: return "Error encrypted";
    case -8: return "Error in usage";
    case -9: return "Error in zip format";
    case -10: return "Error, no more items";
    case -11: return "Error, file error";
    case -12: return "Error, not a zip file";
    case -13: return "Error in zip header";
    case -14: return "Error, can't open zip file";
    case -100: return "Error, serious error";
    case -500: return "Error, missing parameter";
    case -1000: return "beginning the unzip process; %s";
    case -1001: return "continuing the unzip process; %s";
    case -1002: return "completed the unzip process; %s";
    case -1003: return "failure in unzipping file; %s";
    case -1004: return "starting with a new ZIP file; %s";
    case -1005: return "completed this ZIP file; %s";
    default: return "Unknown Error";
    }
}
