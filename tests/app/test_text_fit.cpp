// Every text of every form fits its control in German, the longest of the shipped languages.
#include "QtTestMain.h"
#include "fIconWizard.h"
#include "fImgFromFolder.h"
#include "fTessora.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>

#include <gtest/gtest.h>

namespace {

constexpr int GermanID = 1031;

// Controls of Window whose shown text is cut off: narrower than the text needs, or, for
// a wrapping label, lower than its lines need.
std::string ClippedTexts(QWidget* Window) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QStringList Clipped;
    for (QWidget* W : Window->findChildren<QWidget*>()) {
        if (!W->isVisible() || W->window() != Window) continue;
        QString Text;
        bool Fits = true;
        if (auto* Label = qobject_cast<QLabel*>(W)) {
            Text = Label->text();
            if (Text.isEmpty() || !Label->pixmap().isNull()) continue;
            Fits = Label->wordWrap() ? Label->height() >= Label->heightForWidth(Label->width())
                                     : Label->width() >= Label->sizeHint().width();
        } else if (auto* Button = qobject_cast<QAbstractButton*>(W)) {
            Text = Button->text();
            if (Text.isEmpty()) continue;
            // The text and the style sheet's padding (14 px each side) must fit.
            Fits = qobject_cast<QPushButton*>(Button)
                       ? Button->width() >=
                             Button->fontMetrics().horizontalAdvance(QString(Text).remove(QLatin1Char('&'))) + 28
                       : Button->width() >= Button->sizeHint().width();
        } else {
            continue;
        }
        if (!Fits) Clipped << W->objectName() + QStringLiteral(" \"") + Text + QStringLiteral("\"");
    }
    return Clipped.join(QStringLiteral(", ")).toStdString();
}

// Controls of Window drawn over each other (a lent control left where its home put it).
std::string OverlappingControls(QWidget* Window) {
    QList<QWidget*> Controls;
    for (QWidget* W : Window->findChildren<QWidget*>())
        if (W->isVisible() && W->window() == Window &&
            (qobject_cast<QAbstractButton*>(W) || qobject_cast<QAbstractSpinBox*>(W) || qobject_cast<QLineEdit*>(W)))
            Controls << W;
    QStringList Overlaps;
    for (int I = 0; I < Controls.size(); ++I)
        for (int J = I + 1; J < Controls.size(); ++J) {
            const QWidget *A = Controls[I], *B = Controls[J];
            if (A->isAncestorOf(B) || B->isAncestorOf(A)) continue;
            const QRect RA(A->mapTo(Window, QPoint(0, 0)), A->size()), RB(B->mapTo(Window, QPoint(0, 0)), B->size());
            if (RA.intersects(RB)) Overlaps << A->objectName() + QStringLiteral("/") + B->objectName();
        }
    return Overlaps.join(QStringLiteral(", ")).toStdString();
}

TEST(GermanTexts, FitOnEveryPageOfTheMainWindowAndTheWizard) {
    TTessoraMainForm Form;
    Form.Languages().SetLanguageID(GermanID);
    Form.show();
    auto* Pages = Form.findChild<QStackedWidget*>(QStringLiteral("cxPageControl4"));
    ASSERT_NE(Pages, nullptr);
    for (int I = 0; I < Pages->count(); ++I) {
        Pages->setCurrentIndex(I);
        EXPECT_EQ(ClippedTexts(&Form), "") << Pages->currentWidget()->objectName().toStdString();
    }
    Form.CreateIconWizard();
    TIconWizard* Wizard = Form.IconWizard();
    Wizard->show();
    // The step name beside the title is shown whole, not shortened.
    EXPECT_EQ(Wizard->findChild<QLabel*>(QStringLiteral("lblStep"))->text(), "Startseite des Assistenten");
    QStackedWidget* Steps = Wizard->PageControl();
    for (int I = 0; I < Steps->count(); ++I) {
        Steps->setCurrentIndex(I);
        EXPECT_EQ(ClippedTexts(Wizard), "") << Steps->currentWidget()->objectName().toStdString();
        EXPECT_EQ(OverlappingControls(Wizard), "") << Steps->currentWidget()->objectName().toStdString();
    }
    Wizard->RestoreBorrowedControls();
    Form.Languages().SetLanguageID(TLanguageManager::BuiltInLanguageID);
}

TEST(GermanTexts, FitInTheDialogs) {
    TTessoraMainForm Form;
    Form.Languages().SetLanguageID(GermanID);
    TImagesFromFolderForm Folder(nullptr, [](const QString&) { return true; });
    Form.Languages().AddForm(&Folder);
    Folder.show();
    EXPECT_EQ(ClippedTexts(&Folder), "");
    Form.Languages().RemoveForm(&Folder);
    Form.Languages().SetLanguageID(TLanguageManager::BuiltInLanguageID);
}

}  // namespace
