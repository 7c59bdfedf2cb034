#pragma once

#include <QString>
#include <QtGlobal>

// The one table from AT-SPI roles to the AX role names the monitors compare.
namespace AtspiRoles {

// The AX role name of an AT-SPI role number; "AXUnknown" for a role the table does not know.
QString axRole(quint32 atspiRole);
// Roles whose elements are an application's windows ("AXWindows"): frame, window, dialog.
bool isWindowRole(quint32 atspiRole);
// Roles of elements that carry a document's address (web documents of Chromium and Firefox).
bool isDocumentRole(quint32 atspiRole);
// Roles of views whose rows stand for a model's items (lists, tables, trees): toolkits make their children on
// demand and may announce none of their changes.
bool isItemViewRole(quint32 atspiRole);

} // namespace AtspiRoles
