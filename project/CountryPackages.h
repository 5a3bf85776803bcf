#pragma once
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/plugins/PluginInterfaces.h"

class TBitmap;

// A resource that a module does not hold.
class EResNotFound : public std::runtime_error {
public:
    explicit EResNotFound(const std::string& name) : std::runtime_error("Resource " + name + " not found") {}
};

// A resource that a module holds but cannot give whole.
class EResDamaged : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Resources by type and name: a country package, or the program's own.
class ResourceModuleClass {
public:
    virtual ~ResourceModuleClass() = default;
    // The resource's bytes; EResNotFound when there is no such resource, EResDamaged when it cannot be read.
    virtual std::string Read(const std::string& type, const std::string& name) const = 0;
};

// A country package: a ZIP archive whose members are named "<type>/<name>" (letter case aside).
class PackageModuleClass : public ResourceModuleClass {
public:
    // Resources larger than this are refused as damaged.
    static constexpr int64_t MaxResourceSize = int64_t(64) << 20;
    // nullptr when the file is missing or is no readable archive.
    static std::unique_ptr<PackageModuleClass> Load(const std::string& fileName);
    std::string Read(const std::string& type, const std::string& name) const override;
    const std::string& FileName() const { return fileName_; }

private:
    explicit PackageModuleClass(std::string fileName) : fileName_(std::move(fileName)) {}
    std::string fileName_;
};

// The resources built into the program (the default car).
class ProgramModuleClass : public ResourceModuleClass {
public:
    std::string Read(const std::string& type, const std::string& name) const override;
};

// The package file of a country ("JapaneseResource.bpl" ...); a code outside 0 to 3 is a range error.
std::string CountryPackageFileName(TrafficControlCountryType country);

// What a program folder lacks of the resources scenes are read with: each country's package and the
// texture folder ("Textures/"). Without them a scene still reads, but differently (no default sections,
// no built-in textures) or not at all.
std::vector<std::string> MissingProgramResources(const std::string& programFolder);

// The picture resource of a kind, "BITMAP" or "JPEG"; any other kind is an assertion.
std::unique_ptr<TBitmap> LoadResourceBitmap(const ResourceModuleClass& module, const std::string& name,
                                            const std::string& kind);
