#pragma once
// The scene-text fuzz targets read their input as the body of a scene file.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

#include "foundation/objectmodel/Import.h"
#include "fuzz/ReaderLimits.h"
#include "platform/Stream.h"
#include "tests/support/ProgramStart.h"

// Runs f, dropping the exception that bad input may raise, so that one failed
// step does not hide the steps after it.
template <class F> void Quietly(F&& f) {
    try {
        f();
    } catch (const std::exception&) {
    }
}

// Reads data as a scene and hands the root object to exercise; every failure
// the file can cause is an exception and ends the run quietly. Reading a scene with ground draws
// its placeholder texture with a font, which needs the application object the program has.
template <class F> void FuzzSceneInput(const uint8_t* data, size_t size, F&& exercise) {
    StartProgramOffscreen();
    std::string text = "product = \"KavroRoad\"\nversion = \"2.00.43\"\n";
    text.append(reinterpret_cast<const char*>(data), size);
    TMemoryStream stream(text);
    try {
        EnsureSceneClassesRegistered();
        ImportClass reader(stream);
        if (reader.TopObject()) exercise(*reader.TopObject());
    } catch (const std::exception&) {
    }
}
