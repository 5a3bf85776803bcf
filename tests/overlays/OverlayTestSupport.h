#pragma once
// The control's plug-in services and overlays under test: the shown form of the input tests, and the
// test plug-in module loaded into the form's own plug-in manager.
#include <filesystem>
#include <string>

#include "control/ZvApplicationServices.h"
#include "foundation/plugins/PluginManager.h"
#include "platform/Module.h"
#include "tests/input/InputTestSupport.h"

namespace overlay_test {

class OverlayTest : public input_test::InputTest {
protected:
    TZvApplicationServices& Services() {
        auto* services = ZvAs<TZvApplicationServices>(form->PluginManager()->Services());
        EXPECT_NE(services, nullptr);
        return *services;
    }
    // Loads the test plug-in through the form's manager; its counters are then read through Symbol.
    void LoadTestPlugin() {
        const std::string file = env.Root() + "/Test.bpl";
        std::filesystem::copy_file(KAVRO_TEST_PLUGIN, file, std::filesystem::copy_options::overwrite_existing);
        TupfPluginManager& manager = *form->PluginManager();
        manager.AskConfirmation = [](const std::string&, const std::string&) { return true; };
        manager.LoadPackageFile(file);
        ASSERT_EQ(manager.Modules().Count(), 1);
        module = manager.Modules().Objects(0);
        ASSERT_EQ(manager.PluginCount(), 1);
    }
    template <class T> T& Symbol(const char* name) {
        auto* p = static_cast<T*>(platform::TModule::Symbol(module, name));
        EXPECT_NE(p, nullptr) << name;
        return *p;
    }

    void* module = nullptr;
};

} // namespace overlay_test
