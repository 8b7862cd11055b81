#pragma once
// An image control for icon images: small images are enlarged by whole factors with
// nearest-neighbour sampling so single pixels stay visible, larger ones are shrunk
// smoothly to fit, and a checkerboard shows through where the image is transparent.
#include <QImage>
#include <QWidget>

class TIconImageView : public QWidget {
    Q_OBJECT
public:
    explicit TIconImageView(QWidget* Parent = nullptr);

    const QImage& Image() const { return FImage; }
    void SetImage(const QImage& Image);
    void Clear() { SetImage(QImage()); }

    // Without the checkerboard the image is drawn as the desktop draws an icon: over the
    // control's background, never enlarged.
    bool Checkerboard() const { return FCheckerboard; }
    void SetCheckerboard(bool Value);

    // Where the image is drawn, in logical pixels; empty without an image.
    QRect ImageRect() const;

protected:
    void paintEvent(QPaintEvent* Event) override;

private:
    QImage FImage;
    bool FCheckerboard = true;
};
