// The Tab key walks every form in reading order: within one box, a control never comes
// after one below it in the same column.
#include "QtTestMain.h"
#include "fIconWizard.h"
#include "fImgFromFolder.h"
#include "fParamListBox.h"
#include "fTessora.h"

#include <QGroupBox>
#include <QStackedWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

bool TakesTab(const QWidget* W) {
    return W->isVisible() && W->isEnabled() && (W->focusPolicy() & Qt::TabFocus) && W->focusProxy() == nullptr;
}

// The Tab chain of Window's visible controls, in the order Tab visits them.
QList<QWidget*> TabChain(QWidget* Window) {
    QList<QWidget*> Chain;
    for (QWidget* W = Window->nextInFocusChain(); W && W != Window; W = W->nextInFocusChain())
        if (TakesTab(W) && W->window() == Window) Chain << W;
    return Chain;
}

// The nearest box that groups controls: a group box or a page.
const QWidget* Box(const QWidget* W) {
    for (const QWidget* P = W->parentWidget(); P; P = P->parentWidget())
        if (qobject_cast<const QGroupBox*>(P) || qobject_cast<const QStackedWidget*>(P->parentWidget()) ||
            P->isWindow())
            return P;
    return nullptr;
}

// Pairs of neighbours in the chain that go upwards in one column of one box.
std::string UpwardSteps(QWidget* Window) {
    QStringList Faults;
    const QList<QWidget*> Chain = TabChain(Window);
    for (int I = 1; I < Chain.size(); ++I) {
        const QWidget* A = Chain[I - 1];
        const QWidget* B = Chain[I];
        if (Box(A) != Box(B)) continue;
        const QRect RA(A->mapTo(Window, QPoint(0, 0)), A->size());
        const QRect RB(B->mapTo(Window, QPoint(0, 0)), B->size());
        const bool SameColumn = RA.left() < RB.right() && RB.left() < RA.right();
        if (SameColumn && RB.bottom() < RA.top()) Faults << A->objectName() + QStringLiteral(" -> ") + B->objectName();
    }
    return Faults.join(QStringLiteral(", ")).toStdString();
}

TEST(TabOrder, EveryPageOfTheMainWindowReadsTopToBottom) {
    TTessoraMainForm Form;
    Form.show();
    auto* Pages = Form.findChild<QStackedWidget*>(QStringLiteral("cxPageControl4"));
    ASSERT_NE(Pages, nullptr);
    for (int I = 0; I < Pages->count(); ++I) {
        Pages->setCurrentIndex(I);
        EXPECT_GE(TabChain(&Form).size(), 5) << Pages->currentWidget()->objectName().toStdString();
        EXPECT_EQ(UpwardSteps(&Form), "") << Pages->currentWidget()->objectName().toStdString();
    }
}

TEST(TabOrder, EveryWizardPageReadsTopToBottom) {
    TTessoraMainForm Form;
    Form.CreateIconWizard();
    TIconWizard* Wizard = Form.IconWizard();
    Wizard->show();
    QStackedWidget* Pages = Wizard->PageControl();
    for (int I = 0; I < Pages->count(); ++I) {
        Pages->setCurrentIndex(I);
        EXPECT_EQ(UpwardSteps(Wizard), "") << Pages->currentWidget()->objectName().toStdString();
    }
    // The lent controls come home in their own order too.
    Wizard->RestoreBorrowedControls();
    auto* MainPages = Form.findChild<QStackedWidget*>(QStringLiteral("cxPageControl4"));
    for (int I = 0; I < MainPages->count(); ++I) {
        MainPages->setCurrentIndex(I);
        EXPECT_EQ(UpwardSteps(&Form), "") << MainPages->currentWidget()->objectName().toStdString();
    }
}

TEST(TabOrder, DialogsReadTopToBottom) {
    TImagesFromFolderForm Folder(nullptr, [](const QString&) { return true; });
    Folder.show();
    EXPECT_EQ(UpwardSteps(&Folder), "");
    TParamListBox List;
    List.show();
    EXPECT_EQ(UpwardSteps(&List), "");
}

}  // namespace
