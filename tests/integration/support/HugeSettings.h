#pragma once

#include <QByteArray>

// A valid settings file of about 15 MiB: onboarding done, notifications off, and 1.1 million entries of a form no
// version of the store writes ("<hex>": 1), as a broken or hostile program could leave it.
inline QByteArray hugeSettingsFile(int unknownEntries = 1'100'000)
{
    QByteArray contents = "{\n\"hasCompletedOnboarding\": {\"type\": \"bool\", \"value\": true},\n";
    contents.reserve(qsizetype(unknownEntries) * 14 + 256);
    for (int i = 0; i < unknownEntries; ++i)
        contents.append("\"u").append(QByteArray::number(i, 16).rightJustified(6, '0')).append("\": 1,\n");
    contents += "\"showNotifications\": {\"type\": \"bool\", \"value\": false}\n}\n";
    return contents;
}
