#include "linux/accessibility/AtspiRoles.h"

#include <atspi/atspi-constants.h>

using namespace Qt::StringLiterals;

namespace AtspiRoles {

QString axRole(quint32 atspiRole)
{
    switch (static_cast<AtspiRole>(atspiRole)) {
    case ATSPI_ROLE_APPLICATION:
        return u"AXApplication"_s;
    case ATSPI_ROLE_FRAME:
    case ATSPI_ROLE_WINDOW:
    case ATSPI_ROLE_DIALOG:
    case ATSPI_ROLE_FILE_CHOOSER:
    case ATSPI_ROLE_COLOR_CHOOSER:
    case ATSPI_ROLE_FONT_CHOOSER:
    case ATSPI_ROLE_ALERT:
        return u"AXWindow"_s;
    case ATSPI_ROLE_MENU_BAR:
        return u"AXMenuBar"_s;
    case ATSPI_ROLE_MENU:
    case ATSPI_ROLE_POPUP_MENU:
        return u"AXMenu"_s;
    case ATSPI_ROLE_MENU_ITEM:
    case ATSPI_ROLE_CHECK_MENU_ITEM:
    case ATSPI_ROLE_RADIO_MENU_ITEM:
    case ATSPI_ROLE_TEAROFF_MENU_ITEM:
        return u"AXMenuItem"_s;
    case ATSPI_ROLE_SCROLL_BAR:
        return u"AXScrollBar"_s;
    case ATSPI_ROLE_SEPARATOR:
        return u"AXSplitter"_s;
    case ATSPI_ROLE_RULER:
        return u"AXRuler"_s;
    case ATSPI_ROLE_IMAGE:
    case ATSPI_ROLE_ICON:
    case ATSPI_ROLE_DESKTOP_ICON:
    case ATSPI_ROLE_ANIMATION:
    case ATSPI_ROLE_IMAGE_MAP:
        return u"AXImage"_s;
    case ATSPI_ROLE_SLIDER:
    case ATSPI_ROLE_DIAL:
        return u"AXSlider"_s;
    case ATSPI_ROLE_TOOL_BAR:
        return u"AXToolbar"_s;
    case ATSPI_ROLE_SCROLL_PANE:
    case ATSPI_ROLE_VIEWPORT:
        return u"AXScrollArea"_s;
    case ATSPI_ROLE_SPLIT_PANE:
        return u"AXSplitGroup"_s;
    case ATSPI_ROLE_PAGE_TAB_LIST:
        return u"AXTabGroup"_s;
    case ATSPI_ROLE_DOCUMENT_WEB:
    case ATSPI_ROLE_DOCUMENT_FRAME:
    case ATSPI_ROLE_DOCUMENT_EMAIL:
        return u"AXWebArea"_s;
    case ATSPI_ROLE_DOCUMENT_TEXT:
    case ATSPI_ROLE_DOCUMENT_SPREADSHEET:
    case ATSPI_ROLE_DOCUMENT_PRESENTATION:
    case ATSPI_ROLE_CANVAS:
    case ATSPI_ROLE_DRAWING_AREA:
        return u"AXLayoutArea"_s;
    case ATSPI_ROLE_PANEL:
    case ATSPI_ROLE_FILLER:
    case ATSPI_ROLE_SECTION:
    case ATSPI_ROLE_GROUPING:
    case ATSPI_ROLE_INTERNAL_FRAME:
    case ATSPI_ROLE_ROOT_PANE:
    case ATSPI_ROLE_LAYERED_PANE:
    case ATSPI_ROLE_GLASS_PANE:
    case ATSPI_ROLE_OPTION_PANE:
    case ATSPI_ROLE_DIRECTORY_PANE:
    case ATSPI_ROLE_EMBEDDED:
    case ATSPI_ROLE_HTML_CONTAINER:
    case ATSPI_ROLE_FORM:
    case ATSPI_ROLE_LANDMARK:
    case ATSPI_ROLE_ARTICLE:
    case ATSPI_ROLE_HEADER:
    case ATSPI_ROLE_FOOTER:
    case ATSPI_ROLE_BLOCK_QUOTE:
    case ATSPI_ROLE_INFO_BAR:
    case ATSPI_ROLE_NOTIFICATION:
    case ATSPI_ROLE_LOG:
    case ATSPI_ROLE_MARQUEE:
    case ATSPI_ROLE_TIMER:
    case ATSPI_ROLE_STATUS_BAR:
    case ATSPI_ROLE_PAGE:
    case ATSPI_ROLE_PAGE_TAB:
    case ATSPI_ROLE_TITLE_BAR:
    case ATSPI_ROLE_FOOTNOTE:
    case ATSPI_ROLE_DESCRIPTION_VALUE:
    case ATSPI_ROLE_DEFINITION:
    case ATSPI_ROLE_COMMENT:
    case ATSPI_ROLE_AUDIO:
    case ATSPI_ROLE_VIDEO:
    case ATSPI_ROLE_CONTENT_DELETION:
    case ATSPI_ROLE_CONTENT_INSERTION:
    case ATSPI_ROLE_MARK:
    case ATSPI_ROLE_SUGGESTION:
    case ATSPI_ROLE_MATH:
        return u"AXGroup"_s;
    case ATSPI_ROLE_LABEL:
    case ATSPI_ROLE_STATIC:
    case ATSPI_ROLE_ACCELERATOR_LABEL:
    case ATSPI_ROLE_CAPTION:
    case ATSPI_ROLE_PARAGRAPH:
    case ATSPI_ROLE_DESCRIPTION_TERM:
    case ATSPI_ROLE_SUBSCRIPT:
    case ATSPI_ROLE_SUPERSCRIPT:
    case ATSPI_ROLE_TOOL_TIP:
        return u"AXStaticText"_s;
    case ATSPI_ROLE_HEADING:
        return u"AXHeading"_s;
    case ATSPI_ROLE_TEXT:
    case ATSPI_ROLE_ENTRY:
    case ATSPI_ROLE_PASSWORD_TEXT:
    case ATSPI_ROLE_SPIN_BUTTON:
    case ATSPI_ROLE_EDITBAR:
    case ATSPI_ROLE_DATE_EDITOR:
    case ATSPI_ROLE_AUTOCOMPLETE:
        return u"AXTextField"_s;
    case ATSPI_ROLE_TERMINAL:
        return u"AXTextArea"_s;
    case ATSPI_ROLE_PUSH_BUTTON:
    case ATSPI_ROLE_TOGGLE_BUTTON:
    case ATSPI_ROLE_PUSH_BUTTON_MENU:
        return u"AXButton"_s;
    case ATSPI_ROLE_CHECK_BOX:
        return u"AXCheckBox"_s;
    case ATSPI_ROLE_RADIO_BUTTON:
        return u"AXRadioButton"_s;
    case ATSPI_ROLE_COMBO_BOX:
        return u"AXComboBox"_s;
    case ATSPI_ROLE_LINK:
        return u"AXLink"_s;
    case ATSPI_ROLE_LIST:
    case ATSPI_ROLE_LIST_BOX:
    case ATSPI_ROLE_DESCRIPTION_LIST:
        return u"AXList"_s;
    case ATSPI_ROLE_LIST_ITEM:
        return u"AXGroup"_s;
    case ATSPI_ROLE_TABLE:
    case ATSPI_ROLE_CALENDAR:
        return u"AXTable"_s;
    case ATSPI_ROLE_TREE:
    case ATSPI_ROLE_TREE_TABLE:
        return u"AXOutline"_s;
    case ATSPI_ROLE_TABLE_ROW:
    case ATSPI_ROLE_TREE_ITEM:
        return u"AXRow"_s;
    case ATSPI_ROLE_TABLE_CELL:
        return u"AXCell"_s;
    case ATSPI_ROLE_COLUMN_HEADER:
    case ATSPI_ROLE_TABLE_COLUMN_HEADER:
    case ATSPI_ROLE_ROW_HEADER:
    case ATSPI_ROLE_TABLE_ROW_HEADER:
        return u"AXCell"_s;
    case ATSPI_ROLE_PROGRESS_BAR:
    case ATSPI_ROLE_LEVEL_BAR:
        return u"AXProgressIndicator"_s;
    case ATSPI_ROLE_RATING:
        return u"AXLevelIndicator"_s;
    case ATSPI_ROLE_ARROW:
        return u"AXDisclosureTriangle"_s;
    default:
        return u"AXUnknown"_s;
    }
}

bool isWindowRole(quint32 atspiRole)
{
    return atspiRole == ATSPI_ROLE_FRAME || atspiRole == ATSPI_ROLE_WINDOW || atspiRole == ATSPI_ROLE_DIALOG;
}

bool isDocumentRole(quint32 atspiRole)
{
    return atspiRole == ATSPI_ROLE_DOCUMENT_WEB || atspiRole == ATSPI_ROLE_DOCUMENT_FRAME
        || atspiRole == ATSPI_ROLE_DOCUMENT_EMAIL;
}

bool isItemViewRole(quint32 atspiRole)
{
    return atspiRole == ATSPI_ROLE_LIST || atspiRole == ATSPI_ROLE_LIST_BOX || atspiRole == ATSPI_ROLE_TABLE
        || atspiRole == ATSPI_ROLE_TREE || atspiRole == ATSPI_ROLE_TREE_TABLE;
}

} // namespace AtspiRoles
