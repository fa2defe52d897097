// The toolkit's conversion of a name of another script to the ASCII form the name system writes it in
// (platform/HostNames.h), installed when the windowing layer loads.
#include "platform/HostNames.h"

#include <QByteArray>
#include <QChar>
#include <QString>
#include <QUrl>

namespace {

// Letters, digits and combining marks are what names of other scripts are made of; a symbol, a
// punctuation mark or a space has no ASCII form a connection could look up.
bool IsNameCharacter(char32_t c) {
    if (c < 0x80)
        return true;
    switch (QChar::category(c)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
        return true;
    default:
        return QChar::isLetterOrNumber(c);
    }
}

CString ToAscii(const CString& name) {
    const QByteArray bytes(name.data(), static_cast<qsizetype>(name.size()));
    const QString text = QString::fromUtf8(bytes);
    // Bytes that are no UTF-8 are no characters of any script.
    if (text.toUtf8() != bytes)
        return {};
    for (const char32_t c : text.toUcs4())
        if (!IsNameCharacter(c))
            return {};
    const QByteArray ascii = QUrl::toAce(text);
    return CString(ascii.constData(), static_cast<size_t>(ascii.size()));
}

[[maybe_unused]] const bool g_converterInstalled = (SetAsciiHostNameConverter(&ToAscii), true);

} // namespace
