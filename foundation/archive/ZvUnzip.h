/*
 * Holds the settings of an extraction as public fields and runs it through virtual methods. Set
 * ZipFileName and either TargetDirectory or TargetStream before calling Unzip, or it answers
 * kZipMissingParameter. The setters only assign their field, but a derived class can override
 * them.
 */
#pragma once
#include <atomic>
#include <cstdint>
#include <string>

#include "foundation/archive/Unzip.h"

// The extractor with its settings as properties.
class TZvUnzip {
public:
    TZvUnzip() = default;
    virtual ~TZvUnzip();

    std::string ZipFileName;
    std::string TargetDirectory;
    std::string FilesToExtract = "*.*";
    bool DontRecurse = false;
    TUnzipReport OnViewReport;
    TUnzipReport OnUnzipReport;
    TUnzipQuestion OnQuestion;
    // None: extract to files.
    TStream* TargetStream = nullptr;
    // Set from any thread to abort the running extraction (-5).
    std::atomic<bool> Cancel{false};

    virtual int32_t Unzip();
    virtual int32_t View();
    virtual int64_t UncompressedSize();
    virtual int64_t CompressedSize();
    virtual void SetZipFileName(const std::string& Value) { ZipFileName = Value; }
    virtual void SetTargetDirectory(const std::string& Value) { TargetDirectory = Value; }
    virtual void SetFilesToExtract(const std::string& Value) { FilesToExtract = Value; }
    virtual void SetDontRecurse(bool Value) { DontRecurse = Value; }

    static std::string ErrorText(int32_t Code);

private:
    // Filled by both size methods, so it holds the total of the last call.
    int64_t compressedTotal_ = 0;
};
