/*
 * Turns a channel name into lower-case words joined by single hyphens, usable as a file name stem.
 * "Brake  Temp (FL)" first becomes "brake--temp--fl-" and then "brake-temp-fl".
 */
#include "kelvanor-desk-model/math_channels/builder_name.hpp"

#include <QList>
#include <QString>
#include <QStringList>

#include "kelvanor-desk-model/util/alphanumeric.hpp"

namespace kelvanor::desk {

// Works per code point, not per byte, so a multi-byte symbol gives one hyphen. It does not change
// case; the caller lowers the name first.
std::string builder_name_chars(std::string_view lower_cased_name) {
    const QString name =
        QString::fromUtf8(lower_cased_name.data(), static_cast<qsizetype>(lower_cased_name.size()));
    QString kept;
    for (const char32_t c : name.toUcs4()) {
        // Marks that belong to a letter (a vowel sign of an Indic script) stay with it.
        kept += is_alphanumeric(c) ? QString::fromUcs4(&c, 1) : QStringLiteral("-");
    }
    return kept.toStdString();
}

std::string builder_name(std::string_view channel_name) {
    const std::string lowered =
        QString::fromUtf8(channel_name.data(), static_cast<qsizetype>(channel_name.size()))
            .toLower()
            .toStdString();
    // Skipping empty pieces merges runs of hyphens and drops them at both ends. A name of
    // punctuation alone gives an empty string.
    const QStringList pieces = QString::fromStdString(builder_name_chars(lowered))
                                   .split(QLatin1Char('-'), Qt::SkipEmptyParts);
    return pieces.join(QLatin1Char('-')).toStdString();
}

}  // namespace kelvanor::desk
