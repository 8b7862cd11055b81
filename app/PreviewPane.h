#pragma once
// The preview pane of the "File Queue" page: the "Preview" toggle, the picture of the
// selected file, and the builders that load it in the background.
//
// The window never waits for a builder. A request that replaces a running builder gives
// that builder up: it ends on its own, its result is discarded, and it is freed once it
// has ended. At most one given-up builder runs at a time; a request that finds both the
// current and a given-up builder running waits, without blocking anything, until one ends,
// and only the newest such request is started then.
//
// Integration (main window): create it with Panel4, cxImage6 and AdvGlowButton12 of the
// queue page; RequestPreview is the one entry point for the list and the folder tree.
// At the first activation call SetPreviewVisible with the stored pressed state.
#include "clPreviewBuilder.h"

#include <QObject>
#include <QString>

#include <memory>

class QAbstractButton;
class QLabel;
class QTimer;
class QWidget;

class TPreviewPane : public QObject {
    Q_OBJECT
public:
    static constexpr int ShownHeight = 110;
    static constexpr int HiddenHeight = 20;
    static constexpr int HandOverInterval = 250;  // ms

    TPreviewPane(QWidget* Panel4, QLabel* cxImage6, QAbstractButton* AdvGlowButton12, QObject* Parent = nullptr);
    ~TPreviewPane() override;

    bool PreviewVisible() const { return FPreviewVisible; }
    void SetPreviewVisible(bool Value);
    // Number of the latest request; 0 before the first.
    int PreviewBuilder_ID() const { return FPreviewBuilder_ID; }
    const QString& LastPreviewFile() const { return FLastPreviewFile; }

    void RequestPreview(const QString& FileName);
    // Copies a handed-over preview into cxImage6 (Timer2 calls it every 250 ms).
    void Timer2Timer();

    // Builders alive (current and given up, running or ended but not yet freed).
    int BuilderCount() const;
    // True when the latest request has no builder running or waiting to start.
    bool CurrentRequestEnded() const;
    QTimer* Timer2() const { return FTimer2; }
    // For tests: the loader every later builder uses.
    void SetLoader(TPreviewLoader Loader) { FLoader = std::move(Loader); }

private:
    struct TPendingRequest {
        QString FileName;
        int ID = 0;
        int Width = 0;
        int Height = 0;
    };

    void AdvGlowButton12Click();
    void FreeEndedBuilders();
    void StartPendingRequest();
    void ShowPreview(const QImage& Image);

    QWidget* Panel4;
    QLabel* cxImage6;
    QAbstractButton* AdvGlowButton12;
    QTimer* FTimer2;
    bool FPreviewVisible = false;
    int FPreviewBuilder_ID = 0;
    QString FLastPreviewFile;
    std::shared_ptr<TPreviewHandOver> FHandOver;
    std::unique_ptr<TPreviewBuilder> FPreviewBuilder;
    std::unique_ptr<TPreviewBuilder> FAbandonedBuilder;
    std::unique_ptr<TPendingRequest> FPending;
    TPreviewLoader FLoader;
};
