/*
 * Resolves references against a base URL and extracts URL paths with QUrl, giving nothing when the
 * base or URL is invalid or lacks a scheme.
 */
#include "gui/url.h"

#include <QString>
#include <QUrl>

namespace gui {

namespace {
QUrl parse(std::string_view text)
{
    return QUrl(QString::fromUtf8(text.data(), qsizetype(text.size())), QUrl::StrictMode);
}
} // namespace

std::optional<std::string> resolve_url(std::string_view base, std::string_view reference)
{
    QUrl parsed = parse(base);
    if (!parsed.isValid() || parsed.isRelative())
        return std::nullopt;
    // The reference is parsed in QUrl's default tolerant mode, unlike the strict base; "c" against
    // a base path of /a/b gives /a/c.
    QUrl resolved = parsed.resolved(QUrl(QString::fromUtf8(reference.data(), qsizetype(reference.size()))));
    if (!resolved.isValid())
        return std::nullopt;
    return resolved.toString(QUrl::FullyEncoded).toStdString();
}

std::optional<std::string> url_path(std::string_view url)
{
    QUrl parsed = parse(url);
    if (!parsed.isValid() || parsed.isRelative())
        return std::nullopt;
    return parsed.path(QUrl::FullyEncoded).toStdString();
}

} // namespace gui
