#pragma once
// A current project (with its weather) for the flag tests, and textures of a given picture size.
#include <gtest/gtest.h>

#include <memory>

#include "project/ProjectClass.h"
#include "scenery/ParticleSystemClass.h"
#include "tests/support/TempFolder.h"
#include "view/opengl/Texture.h"

namespace flag_test {

// A texture whose picture is width x height pixels; it holds no image.
inline std::unique_ptr<TextureClass> SizedTexture(int32_t width, int32_t height) {
    auto texture = std::make_unique<TextureClass>(nullptr);
    texture->imageWidth = width;
    texture->imageHeight = height;
    return texture;
}

class WithProject : public ::testing::Test {
protected:
    void SetUp() override {
        project = std::make_unique<ProjectClass>(nullptr);
        CurrentProject = project.get();
    }
    void TearDown() override {
        CurrentProject = nullptr;
        project.reset();
    }
    void SetWind(bool on, int32_t speed, int32_t direction = 0) {
        project->weather->SetWindEnabled(on);
        project->weather->SetWindSpeed(speed);
        project->weather->SetWindDirection(direction);
    }

    test_support::TempFolder config;
    test_support::ScopedEnv xdg{"XDG_CONFIG_HOME", config.Path().c_str()};
    std::unique_ptr<ProjectClass> project;
};

} // namespace flag_test
