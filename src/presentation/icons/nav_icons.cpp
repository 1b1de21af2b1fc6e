#include "presentation/icons/nav_icons.h"

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

#include <iterator>

namespace korvane {

namespace {

// Every drawing shares one frame: a 24-unit grid, strokes only, two units wide with
// rounded ends and corners, so the set reads as one family at 18-20 px. Shapes keep
// about two units clear of the edge so that no stroke is clipped by the frame.
constexpr char SVG_HEAD[] =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" )"
    R"(fill="none" stroke="#c8d0e0" stroke-width="2" stroke-linecap="round" stroke-linejoin="round">)";
constexpr char SVG_TAIL[] = "</svg>";

struct IconDrawing {
    const char* name;
    const char* body;
};

// The bullets of the list and the dot of the "i" are zero-length segments: the round
// caps turn them into dots that scale exactly like the strokes beside them.
constexpr IconDrawing DRAWINGS[] = {
    // Two columns of panels, tall over short on the left and short over tall on the right.
    {"dashboard", R"(<rect x="3" y="3" width="7.5" height="10" rx="2"/>)"
                  R"(<rect x="3" y="16" width="7.5" height="5" rx="2"/>)"
                  R"(<rect x="13.5" y="3" width="7.5" height="5" rx="2"/>)"
                  R"(<rect x="13.5" y="11" width="7.5" height="10" rx="2"/>)"},
    // A framed picture: a sun and a ridge of two peaks.
    {"image_organizer", R"(<rect x="3" y="3.5" width="18" height="17" rx="2.5"/>)"
                        R"(<circle cx="8.75" cy="9.25" r="1.75"/>)"
                        R"(<path d="M3.5 17.5l5-5 4.5 4.5 2.5-2.5 5 5"/>)"},
    // The sheet behind shows only where the front one does not cover it.
    {"duplicate_files", R"(<rect x="9" y="9" width="12" height="12" rx="2.5"/>)"
                        R"(<path d="M15 5.5A2.5 2.5 0 0 0 12.5 3h-7A2.5 2.5 0 0 0 3 5.5v7A2.5 2.5 0 0 0 5.5 15"/>)"},
    // A picture whose corners are pushed in towards its middle: the same picture, smaller.
    {"image_compression", R"(<rect x="3" y="3" width="18" height="18" rx="2.5"/>)"
                          R"(<path d="M7 7l3.5 3.5M10.5 7.5v3h-3"/>)"
                          R"(<path d="M17 17l-3.5-3.5M13.5 16.5v-3h3"/>)"},
    // A small picture in the middle of a viewfinder's corners: the picture is small for
    // the frame it is meant to fill.
    {"small_images", R"(<path d="M3 8V5.5A2.5 2.5 0 0 1 5.5 3H8M16 3h2.5A2.5 2.5 0 0 1 21 5.5V8)"
                     R"(M21 16v2.5a2.5 2.5 0 0 1-2.5 2.5H16M8 21H5.5A2.5 2.5 0 0 1 3 18.5V16"/>)"
                     R"(<rect x="8" y="8" width="8" height="8" rx="1.5"/>)"
                     R"(<path d="M8.5 15l2.5-2.5 1.5 1.5 1-1 2 2"/>)"},
    // A screen with a play mark under a shelf line: films and songs kept and played.
    {"media_library", R"(<path d="M7 3.5h10"/>)"
                      R"(<rect x="3" y="6.5" width="18" height="14" rx="2.5"/>)"
                      R"(<path d="M10.5 10.5v6l5-3z"/>)"},
    {"file_organizer",
     R"(<path d="M2.5 7a2 2 0 0 1 2-2h4.3a2 2 0 0 1 1.6.8l1.3 1.7a2 2 0 0 0 1.6.8h6.2a2 2 0 0 1 2 2V18)"
     R"(a2 2 0 0 1-2 2h-15a2 2 0 0 1-2-2z"/>)"},
    // A flat line rather than a tray, to tell it apart from the compression icon.
    {"download_center", R"(<path d="M12 3.5v12"/>)"
                        R"(<path d="M6.5 10l5.5 5.5 5.5-5.5"/>)"
                        R"(<path d="M4.5 20.5h15"/>)"},
    {"system_cleaner", R"(<path d="M3.5 6.5h17"/>)"
                       R"(<path d="M9 6.5V5a2 2 0 0 1 2-2h2a2 2 0 0 1 2 2v1.5"/>)"
                       R"(<path d="M5.5 6.5l.9 12.6a2 2 0 0 0 2 1.9h7.2a2 2 0 0 0 2-1.9l.9-12.6"/>)"
                       R"(<path d="M10 11v5.5M14 11v5.5"/>)"},
    {"queue", R"(<path d="M9 6h11.5M9 12h11.5M9 18h11.5"/>)"
              R"(<path d="M4.5 6h.01M4.5 12h.01M4.5 18h.01"/>)"},
    // The arrowhead at nine o'clock points down the circle: time running backwards.
    {"history", R"(<path d="M4.5 12A8.5 8.5 0 1 1 7 18"/>)"
                R"(<path d="M2 9.5l2.5 2.5L7 9.5"/>)"
                R"(<path d="M13 7.5V12l3 2"/>)"},
    // Eight teeth between a root circle of radius 6.9 and a tip circle of radius 9.3.
    {"settings", R"(<path d="M12.9 5.16L14.09 2.94A9.3 9.3 0 0 1 16.93 4.11L16.2 6.53A6.9 6.9 0 0 1 17.47 7.8)"
                 R"(L19.89 7.07A9.3 9.3 0 0 1 21.06 9.91L18.84 11.1A6.9 6.9 0 0 1 18.84 12.9L21.06 14.09)"
                 R"(A9.3 9.3 0 0 1 19.89 16.93L17.47 16.2A6.9 6.9 0 0 1 16.2 17.47L16.93 19.89)"
                 R"(A9.3 9.3 0 0 1 14.09 21.06L12.9 18.84A6.9 6.9 0 0 1 11.1 18.84L9.91 21.06)"
                 R"(A9.3 9.3 0 0 1 7.07 19.89L7.8 17.47A6.9 6.9 0 0 1 6.53 16.2L4.11 16.93)"
                 R"(A9.3 9.3 0 0 1 2.94 14.09L5.16 12.9A6.9 6.9 0 0 1 5.16 11.1L2.94 9.91)"
                 R"(A9.3 9.3 0 0 1 4.11 7.07L6.53 7.8A6.9 6.9 0 0 1 7.8 6.53L7.07 4.11)"
                 R"(A9.3 9.3 0 0 1 9.91 2.94L11.1 5.16A6.9 6.9 0 0 1 12.9 5.16Z"/>)"
                 R"(<circle cx="12" cy="12" r="3"/>)"},
    // The message boxes' icons: a tile with the "i", the warning triangle, a crossed
    // circle for an error, a circled question mark.
    {"message_information", R"(<rect x="3" y="3" width="18" height="18" rx="4"/>)"
                            R"(<path d="M12 11v5.5"/>)"
                            R"(<path d="M12 7.5h.01"/>)"},
    {"message_warning", R"(<path d="M10.3 4.2a2 2 0 0 1 3.4 0l7.4 12.8a2 2 0 0 1-1.7 3H4.6a2 2 0 0 1-1.7-3z"/>)"
                        R"(<path d="M12 9.5v4"/>)"
                        R"(<path d="M12 16.5h.01"/>)"},
    {"message_critical", R"(<circle cx="12" cy="12" r="9.5"/>)"
                         R"(<path d="M9 9l6 6M15 9l-6 6"/>)"},
    {"message_question", R"(<circle cx="12" cy="12" r="9.5"/>)"
                         R"(<path d="M9.5 9.5a2.5 2.5 0 1 1 3.5 2.3c-.6.3-1 .9-1 1.6v.6"/>)"
                         R"(<path d="M12 17h.01"/>)"},
    // The Media Library's sections: headphones, a cloud, a drive.
    {"listen", R"(<path d="M4 15v-3a8 8 0 0 1 16 0v3"/>)"
               R"(<rect x="3" y="14" width="4.5" height="6.5" rx="1.5"/>)"
               R"(<rect x="16.5" y="14" width="4.5" height="6.5" rx="1.5"/>)"},
    {"online_playlist", R"(<path d="M7 18.5h10.5a4 4 0 0 0 .6-7.95A6 6 0 0 0 6.6 9.6A4.5 4.5 0 0 0 7 18.5z"/>)"},
    {"offline_playlist", R"(<rect x="3" y="13" width="18" height="7" rx="2"/>)"
                         R"(<path d="M5.5 13l2.2-7.2A2 2 0 0 1 9.6 4.5h4.8a2 2 0 0 1 1.9 1.3L18.5 13"/>)"
                         R"(<path d="M7 16.5h.01"/>)"},
    // The progress panel's handle: a window with its side panel, and a chevron toward
    // where the panel opens, or folds.
    {"panel_open", R"(<rect x="3" y="3.5" width="18" height="17" rx="2.5"/>)"
                   R"(<path d="M15 3.5v17"/>)"
                   R"(<path d="M10.5 9l-3 3 3 3"/>)"},
    {"panel_close", R"(<rect x="3" y="3.5" width="18" height="17" rx="2.5"/>)"
                    R"(<path d="M15 3.5v17"/>)"
                    R"(<path d="M7.5 9l3 3-3 3"/>)"},
    // The player's transport: outlines like the rest, the play mark a rounded triangle.
    {"play", R"(<path d="M8 5.2v13.6a1 1 0 0 0 1.5.86l11-6.8a1 1 0 0 0 0-1.72l-11-6.8A1 1 0 0 0 8 5.2z"/>)"},
    {"pause", R"(<path d="M8.5 5v14M15.5 5v14"/>)"},
    {"previous", R"(<path d="M6 5v14"/>)"
                 R"(<path d="M18 6.2v11.6a.8.8 0 0 1-1.25.66L9 13a1.2 1.2 0 0 1 0-2l7.75-5.46A.8.8 0 0 1 18 6.2z"/>)"},
    {"next", R"(<path d="M18 5v14"/>)"
             R"(<path d="M6 6.2v11.6a.8.8 0 0 0 1.25.66L15 13a1.2 1.2 0 0 0 0-2L7.25 5.54A.8.8 0 0 0 6 6.2z"/>)"},
    // Two paths that cross on their way right.
    {"shuffle", R"(<path d="M3 7h3c2 0 3.2.9 4.2 2.5l3.6 5c1 1.6 2.2 2.5 4.2 2.5H21"/>)"
                R"(<path d="M3 17h3c1.3 0 2.3-.4 3.1-1.1M14.9 8.1c.8-.7 1.8-1.1 3.1-1.1H21"/>)"
                R"(<path d="M18.5 4.5L21 7l-2.5 2.5M18.5 14.5L21 17l-2.5 2.5"/>)"},
    // A loop of two arrows; with a "1" inside, the same track again.
    {"repeat", R"(<path d="M4 11.5V10a3 3 0 0 1 3-3h13"/><path d="M17.5 4.5L20 7l-2.5 2.5"/>)"
               R"(<path d="M20 12.5V14a3 3 0 0 1-3 3H4"/><path d="M6.5 19.5L4 17l2.5-2.5"/>)"},
    {"repeat_one", R"(<path d="M4 11.5V10a3 3 0 0 1 3-3h13"/><path d="M17.5 4.5L20 7l-2.5 2.5"/>)"
                   R"(<path d="M20 12.5V14a3 3 0 0 1-3 3H4"/><path d="M6.5 19.5L4 17l2.5-2.5"/>)"
                   R"(<path d="M11 10.8l1.5-1v4.4"/>)"},
    {"volume", R"(<path d="M4 9.5h3l5-4v13l-5-4H4a1 1 0 0 1-1-1v-3a1 1 0 0 1 1-1z"/>)"
               R"(<path d="M15.5 9a4 4 0 0 1 0 6M18.5 6.5a7.5 7.5 0 0 1 0 11"/>)"},
    // A pair of quavers: a track that has no picture of its own.
    {"music_note", R"(<path d="M9 17.5V5.5l11-2v12"/><circle cx="6.5" cy="17.5" r="2.5"/>)"
                   R"(<circle cx="17.5" cy="15.5" r="2.5"/>)"},
    {"remove", R"(<path d="M7 7l10 10M17 7L7 17"/>)"},
    {"about", R"(<circle cx="12" cy="12" r="9.5"/>)"
              R"(<path d="M12 11v5.5"/>)"
              R"(<path d="M12 7.5h.01"/>)"},
};

// Unknown names fall back to the last entry of the table.
constexpr const IconDrawing& FALLBACK_DRAWING = DRAWINGS[std::size(DRAWINGS) - 1];

const IconDrawing& drawing_for(const QString& name)
{
    for (const IconDrawing& drawing : DRAWINGS) {
        if (name == QLatin1String(drawing.name)) {
            return drawing;
        }
    }
    return FALLBACK_DRAWING;
}

QIcon render_icon(const QString& svg, int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    if (!image.isNull()) {
        QSvgRenderer renderer(svg.toUtf8());
        QPainter painter(&image);
        renderer.render(&painter);
    }
    return QIcon(QPixmap::fromImage(image));
}

} // namespace

QString icon_svg(const QString& name)
{
    const IconDrawing& drawing = drawing_for(name);
    return QLatin1String(SVG_HEAD) % QLatin1String(drawing.body) % QLatin1String(SVG_TAIL);
}

QStringList icon_names()
{
    QStringList names;
    names.reserve(static_cast<int>(std::size(DRAWINGS)));
    for (const IconDrawing& drawing : DRAWINGS) {
        names.append(QLatin1String(drawing.name));
    }
    return names;
}

QIcon icon(const QString& name, int size, const QString& color)
{
    // Never freed: the sidebar re-asks for twelve icons on every navigation and the set
    // of names, sizes and colours in use is small and fixed.
    static QHash<QString, QIcon> cache;

    const QString key = name % QLatin1Char(':') % QString::number(size) % QLatin1Char(':') % color;
    const auto cached = cache.constFind(key);
    if (cached != cache.constEnd()) {
        return cached.value();
    }

    QString svg = icon_svg(name);
    if (color != DEFAULT_ICON_COLOR) {
        svg.replace(DEFAULT_ICON_COLOR, color);
    }
    QIcon rendered = render_icon(svg, size);
    cache.insert(key, rendered);
    return rendered;
}

} // namespace korvane
