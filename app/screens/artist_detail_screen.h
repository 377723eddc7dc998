#pragma once
#include "screens/screen_placeholder.h"
#include <functional>

// An artist's page, loaded by the artist's name; its back and close buttons run onClose.
class ArtistDetailScreen : public ScreenPlaceholder {
    Q_OBJECT
public:
    ArtistDetailScreen(QString nombre, std::function<void()> onClose, double headerOffset, QWidget* parent = nullptr);
    QString nombre() const { return m_nombre; }
    double headerOffset() const { return m_headerOffset; }
    // The back and close buttons.
    void closePage();

private:
    QString m_nombre;
    std::function<void()> m_onClose;
    double m_headerOffset;
};
