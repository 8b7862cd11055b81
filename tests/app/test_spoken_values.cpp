// What a screen reader hears of a label that shows a value: the value itself, not only a
// fixed name.
#include "QtTestMain.h"
#include "SpokenLabels.h"
#include "fIconWizard.h"
#include "fTessora.h"

#include <gtest/gtest.h>

namespace {

TEST(SpokenValues, EveryLabelOfEveryFormIsHeardAsShown) {
    TTessoraMainForm Form;
    Form.show();
    EXPECT_EQ(UnspokenLabels(&Form), "");
    Form.CreateIconWizard();
    Form.IconWizard()->show();
    EXPECT_EQ(UnspokenLabels(Form.IconWizard()), "");
    Form.IconWizard()->RestoreBorrowedControls();
}

}  // namespace
