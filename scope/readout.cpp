/*
 * Finds what each input read at a given time and writes it as plain or rich text. ReadingsAt()
 * looks the time up in each input's ring and leaves the count empty where nothing was read;
 * ReadoutText() and ReadoutHtml() then format the same entries through Seconds, Name and Value, so
 * both show the same words.
 */
#include "scope/readout.h"

#include <algorithm>

#include <QLocale>

#include "card/calibration.h"
#include "scope/input_colours.h"

namespace vantrel::scope {
namespace {

QString Seconds(double seconds) {
    return QStringLiteral("t = %1 s").arg(QLocale().toString(seconds, 'f', 3));
}

QString Value(const ReadoutEntry& entry) {
    if (!entry.n) return QStringLiteral("aucune mesure");
    QString text = QLocale().toString(CardVolts(*entry.n, entry.input.channel, entry.input.range), 'g', 6) + QStringLiteral(" V");
    if (Clipped(*entry.n)) text += QStringLiteral(" (saturée)");
    return text;
}

QString Name(const ReadoutEntry& entry) { return QString::fromStdString(InputName(entry.input.channel)); }

// Whether a run starts after `before` and at or before `after`.
bool PauseBetween(const std::vector<std::int64_t>& runStarts, std::int64_t before, std::int64_t after) {
    // The run starts must be in ascending order. A start equal to `after` counts, since that
    // reading opens the new run: with a start at 500, readings at 400 and 500 have a pause between
    // them.
    const auto next = std::upper_bound(runStarts.begin(), runStarts.end(), before);
    return next != runStarts.end() && *next <= after;
}

}  // namespace

// Each input gets an entry, even without a reading, so two results from the same plan can be
// compared index by index.
std::vector<ReadoutEntry> ReadingsAt(const Recording& recording, std::int64_t time) {
    std::vector<ReadoutEntry> entries;
    for (std::size_t i = 0; i < recording.inputs().size(); ++i) {
        ReadoutEntry entry{recording.inputs()[i], std::nullopt};
        const InputRing& ring = recording.ring(i);
        // Beyond the readings held by more than half a period: nothing was
        // read then (yet).
        const std::int64_t reach = recording.interval().count() / 2;
        // The empty test comes first, as back() and ring[0] need a point. With an interval of
        // 1,000,000 ns and a last reading at 5,000,000, a time of 5,400,000 still gives that
        // reading and 5,600,000 gives none.
        if (!ring.empty() && time <= ring.back().time + reach && time >= ring[0].time - reach) {
            // Past the last reading the search returns size(), which is brought back to the last
            // index.
            std::size_t at = std::min(ring.firstAtOrAfter(time), ring.size() - 1);
            // Strictly between: a time exactly on a reading gets that reading, even at the edge of
            // a pause.
            const bool between = at > 0 && ring[at - 1].time < time && time < ring[at].time;
            if (between && PauseBetween(recording.runStarts(), ring[at - 1].time, ring[at].time)) {
                entries.push_back(entry);  // nothing was read then
                continue;
            }
            // The reading nearest to the time.
            if (at > 0 && time - ring[at - 1].time < ring[at].time - time) --at;
            // At equal distances the later reading is kept: 1500 between 1000 and 2000 gives the
            // one at 2000.
            entry.n = ring[at].n;
        }
        entries.push_back(entry);
    }
    return entries;
}

QString ReadoutText(double seconds, const std::vector<ReadoutEntry>& entries) {
    QString text = Seconds(seconds);
    for (const ReadoutEntry& entry : entries) text += QStringLiteral("    %1 : %2").arg(Name(entry), Value(entry));
    return text;
}

// Value's text is escaped before its spaces become &nbsp;, otherwise the ampersands of those
// entities would be escaped too.
QString ReadoutHtml(double seconds, const std::vector<ReadoutEntry>& entries) {
    QString html = Seconds(seconds).toHtmlEscaped();
    for (const ReadoutEntry& entry : entries) {
        const bool clipped = entry.n && Clipped(*entry.n);
        // Lines break between entries only, never inside one.
        html += QStringLiteral("&nbsp;&nbsp;&nbsp; <span style=\"color:%1\">&#9632;</span>&nbsp;%2&nbsp;:&nbsp;%3%4%5")
                    .arg(InputColour(entry.input.channel).name(), Name(entry),
                         clipped ? QStringLiteral("<b>") : QString(),
                         Value(entry).toHtmlEscaped().replace(QLatin1Char(' '), QStringLiteral("&nbsp;")),
                         clipped ? QStringLiteral("</b>") : QString());
    }
    return html;
}

}  // namespace vantrel::scope
