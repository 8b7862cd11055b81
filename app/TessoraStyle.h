#pragma once
// The program's style over the platform's: flat message-box icons drawn in the skin's
// colours, and dialog buttons without glyphs, so stock dialogs match the flat windows.
#include <QProxyStyle>

class TTessoraStyle : public QProxyStyle {
    Q_OBJECT
public:
    using QProxyStyle::QProxyStyle;

    int styleHint(StyleHint Hint, const QStyleOption* Option = nullptr, const QWidget* Widget = nullptr,
                  QStyleHintReturn* ReturnData = nullptr) const override;
    QIcon standardIcon(StandardPixmap Which, const QStyleOption* Option = nullptr,
                       const QWidget* Widget = nullptr) const override;
    void drawPrimitive(PrimitiveElement Element, const QStyleOption* Option, QPainter* Painter,
                       const QWidget* Widget = nullptr) const override;
};

// Makes TTessoraStyle the application's style, over the platform's own, and keeps short
// formatted tool tips on one line.
void InstallTessoraStyle();
