#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>

#include "records/records.h"
#include "support/case_name.h"
#include "support/dialog_harness.h"
#include "ui/dialogs.h"
#include "ui/menus.h"

namespace kovrel {

namespace {

const std::array<MenuItem, 2> Items = {{{"Un", 1}, {"Deux", 1}}};

struct PointerCase {
    const char* name;
    const char* label;
    std::function<void()> open;
};

const PointerCase PointerCases[] = {
    {"MessageBox", "message:Titre", [] { MessageBox("Titre", "Texte", ButtonsOk, 0); }},
    {"InputBox", "input:Titre", [] { InputBox("Titre", "Texte", "", 5, false); }},
    {"ChoiceList", "list:Titre", [] { ChoiceList(100, 100, "Titre", Items, 1, 0); }},
    {"MenuBox", "menu:Titre", [] { MenuBox("Titre", "", Items, 1, 0); }},
};

class DialogPointer : public ::testing::TestWithParam<PointerCase> {};

// Entered with the pointer hidden, as the game keeps it between dialogs: it shows while the dialog
// waits, and the driver's counter is back where it was afterwards.
TEST_P(DialogPointer, ShownWhileWaitingHiddenAfter) {
    const PointerCase& c = GetParam();
    const DialogRun run =
        RunDialog(std::string("await ") + c.label + "\nwait 1\nstate s.json\nkey Enter", c.open);
    EXPECT_EQ(run.status, 0);
    const ScreenBytes state = run.Dump("s.json");
    const std::string json(state.begin(), state.end());
    EXPECT_NE(json.find("\"visible\":true"), std::string::npos) << json.substr(0, 200);
    EXPECT_TRUE(run.pointerHiddenAfter);
    EXPECT_TRUE(run.oneShowShowsPointer);
}

INSTANTIATE_TEST_SUITE_P(Dialogs, DialogPointer, ::testing::ValuesIn(PointerCases), CaseName);

} // namespace

} // namespace kovrel
