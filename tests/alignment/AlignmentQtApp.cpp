#include <gtest/gtest.h>

#include <QGuiApplication>

namespace {

// Text on the plan canvas needs fonts, and fonts an application object.
class AlignmentQtEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        app_ = std::make_unique<QGuiApplication>(argc_, argv_);
    }
    void TearDown() override { app_.reset(); }

private:
    int argc_ = 1;
    char name_[24] = "test_alignment";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QGuiApplication> app_;
};

[[maybe_unused]] const auto* const alignmentQtEnvironment =
    ::testing::AddGlobalTestEnvironment(new AlignmentQtEnvironment);

} // namespace
