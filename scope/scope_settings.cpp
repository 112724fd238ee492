/*
 * Keeps the window's choices in a per-user settings file under fixed keys. The ticked inputs are a
 * list of names, while the ranges are a list of eight indexes whose position is the channel, so an
 * unticked input keeps its range too. Load() checks the ranges and the window's size; the period
 * and span texts are passed on as they are, for the window to judge.
 */
#include "scope/scope_settings.h"

#include <memory>

#include <QSettings>
#include <QStringList>

#include "acquisition/sample.h"
#include "scope/input_choice.h"

namespace vantrel::scope {
namespace {

// Each caller holds its own QSettings for the length of one operation; its destructor writes out
// what was set.
std::unique_ptr<QSettings> Kept() {
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                       QString::fromUtf8(ScopeSettings::folder),
                                       QString::fromUtf8(ScopeSettings::name));
}

QString ChannelName(int channel) { return QString::fromStdString(InputName(static_cast<std::uint8_t>(channel))); }

}  // namespace

ScopeSettings ScopeSettings::Load() {
    const auto kept = Kept();
    ScopeSettings settings;
    const QStringList ranges = kept->value(QStringLiteral("calibres")).toString().split(QLatin1Char(','));
    const QStringList ticked =
        kept->value(QStringLiteral("entrees")).toString().split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (int channel = 0; channel < 8; ++channel) {
        bool ok = false;
        // A list too short or a text that is no number leaves ok false and gives range 0: from
        // "0,1,x", channels 2 to 7 get 0.
        const int range = channel < ranges.size() ? ranges[channel].toInt(&ok) : 0;
        const auto at = static_cast<std::size_t>(channel);
        settings.ranges[at] = ok && range >= 0 && range < RangeTexts().size() ? range : 0;
        settings.ticked[at] = ticked.contains(ChannelName(channel));
    }
    settings.period = kept->value(QStringLiteral("periode")).toString();
    settings.span = kept->value(QStringLiteral("duree")).toString();
    settings.utc = kept->value(QStringLiteral("utc"), false).toBool();
    const QSize size = kept->value(QStringLiteral("taille")).toSize();
    if (size.isValid() && size.width() > 0 && size.height() > 0) settings.windowSize = size;
    settings.saveFolder = kept->value(QStringLiteral("dossier")).toString();
    return settings;
}

void ScopeSettings::save() const {
    QStringList tickedNames, rangeIndexes;
    for (int channel = 0; channel < 8; ++channel) {
        const auto at = static_cast<std::size_t>(channel);
        if (ticked[at]) tickedNames.append(ChannelName(channel));
        rangeIndexes.append(QString::number(ranges[at]));
    }
    const auto kept = Kept();
    kept->setValue(QStringLiteral("entrees"), tickedNames.join(QLatin1Char(',')));
    kept->setValue(QStringLiteral("calibres"), rangeIndexes.join(QLatin1Char(',')));
    kept->setValue(QStringLiteral("periode"), period);
    kept->setValue(QStringLiteral("duree"), span);
    kept->setValue(QStringLiteral("utc"), utc);
    // A size that is not valid, like an empty folder below, is not written, so the value kept
    // earlier stays.
    if (windowSize.isValid()) kept->setValue(QStringLiteral("taille"), windowSize);
    if (!saveFolder.isEmpty()) kept->setValue(QStringLiteral("dossier"), saveFolder);
}

void ScopeSettings::ForgetChoices() {
    const auto kept = Kept();
    for (const char* key : {"entrees", "calibres", "periode", "duree", "utc"}) kept->remove(QLatin1String(key));
}

}  // namespace vantrel::scope
