/*
 * Answers the desktop's questions about the application with constants, so there is no state to
 * keep in step. The two slots have empty bodies, matching the false capability flags that tell
 * clients not to offer them.
 */
#pragma once

#include <QDBusAbstractAdaptor>
#include <QStringList>

namespace korvane {

// org.mpris.MediaPlayer2: who we are, for the desktop's media controls.
class MprisRootAdaptor final : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ can_quit)
    Q_PROPERTY(bool CanRaise READ can_raise)
    Q_PROPERTY(bool HasTrackList READ has_track_list)
    Q_PROPERTY(QString Identity READ identity)
    Q_PROPERTY(QString DesktopEntry READ desktop_entry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ supported_uri_schemes)
    Q_PROPERTY(QStringList SupportedMimeTypes READ supported_mime_types)

public:
    explicit MprisRootAdaptor(QObject* parent);

    bool can_quit() const { return false; }
    bool can_raise() const { return false; }
    bool has_track_list() const { return false; }
    QString identity() const { return QStringLiteral("Korvane Toolkit"); }
    // By the interface's definition this is the base name of the desktop file, without its
    // ".desktop" ending.
    QString desktop_entry() const { return QStringLiteral("korvane-toolkit"); }
    // Both lists are empty, in line with the player adaptor's OpenUri(), which does nothing.
    QStringList supported_uri_schemes() const { return {}; }
    QStringList supported_mime_types() const { return {}; }

public Q_SLOTS: // NOLINT
    void Raise() {}
    void Quit() {}
};

} // namespace korvane
