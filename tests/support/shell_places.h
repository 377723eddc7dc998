#pragma once
// The signed-in window's shells for the keyboard and reader walks: the
// home's most-played answer that fills its lists, each shell's places by
// number, and how a control is listed in a walk's report.
#include "platform/detach.h"
#include "screens/desktop/desktop_shell.h"
#include "screens/desktop/economy_desktop_shell.h"
#include "screens/screen_manager.h"
#include "standin_catalogue.h"
#include "support/test_env.h"

#include <QAbstractButton>

// Six songs of the catalogue as the home's most played.
inline Json mostPlayedAnswer() {
    Json songs = Json::array();
    for (const Json& s : TestEnv::server().catalogue().mostPlayedSongs(6)) songs.push_back(s);
    return Json{{"success", true}, {"canciones", songs}};
}

// Opens place `place` of the shell on show: the desktop's sections, the
// economy shell's three sections then its settings, the phone's tabs.
inline void openShellPlace(ScreenManager* m, int place) {
    if (auto* desktop = qobject_cast<DesktopShell*>(m->shellWidget())) {
        desktop->_openSection(place);
    } else if (auto* economy = qobject_cast<EconomyDesktopShell*>(m->shellWidget())) {
        if (place < 3) economy->selectSection(place);
        else if (QAbstractButton* settings = economy->railButton(QStringLiteral("Ajustes"))) settings->click();
    } else {
        detach(m->_onTabChanged(place));
    }
}

// A control as a walk lists it: class, then its name, text or object name.
inline QString describeControl(const QWidget* w) {
    QString name = w->accessibleName();
    if (name.isEmpty())
        if (auto* b = qobject_cast<const QAbstractButton*>(w)) name = b->text();
    if (name.isEmpty()) name = w->objectName();
    return QString::fromLatin1(w->metaObject()->className()) + QStringLiteral("(") + name + QStringLiteral(")");
}
