/*
 * Turns the numbers of an X error into the text of a report. XErrorLines drives it: it looks up
 * the error and the failed request in two tables of core names, falls back on the names its caller
 * passes for codes beyond them, and appends one formatted line after another to a string. The
 * tables begin at code 1 while arrays begin at index 0, so each lookup checks the range and then
 * subtracts one. An empty view stands for an unknown name throughout, and nothing is kept between
 * calls.
 */
#include "platform/x11/x_error_text.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace {

// The core protocol's errors, from code 1.
constexpr std::array<std::string_view, 17> CoreErrors = {
    "BadRequest (invalid request code or no such operation)",
    "BadValue (integer parameter out of range for operation)",
    "BadWindow (invalid Window parameter)",
    "BadPixmap (invalid Pixmap parameter)",
    "BadAtom (invalid Atom parameter)",
    "BadCursor (invalid Cursor parameter)",
    "BadFont (invalid Font parameter)",
    "BadMatch (invalid parameter attributes)",
    "BadDrawable (invalid Pixmap or Window parameter)",
    "BadAccess (attempt to access private resource denied)",
    "BadAlloc (insufficient resources for operation)",
    "BadColor (invalid Colormap parameter)",
    "BadGC (invalid GC parameter)",
    "BadIDChoice (invalid resource ID chosen for this connection)",
    "BadName (named color or font does not exist)",
    "BadLength (poly request too large or internal Xlib length error)",
    "BadImplementation (server does not implement operation)",
};

// The core protocol's requests, from major opcode 1.
constexpr std::array<std::string_view, 119> CoreRequests = {
    "CreateWindow",
    "ChangeWindowAttributes",
    "GetWindowAttributes",
    "DestroyWindow",
    "DestroySubwindows",
    "ChangeSaveSet",
    "ReparentWindow",
    "MapWindow",
    "MapSubwindows",
    "UnmapWindow",
    "UnmapSubwindows",
    "ConfigureWindow",
    "CirculateWindow",
    "GetGeometry",
    "QueryTree",
    "InternAtom",
    "GetAtomName",
    "ChangeProperty",
    "DeleteProperty",
    "GetProperty",
    "ListProperties",
    "SetSelectionOwner",
    "GetSelectionOwner",
    "ConvertSelection",
    "SendEvent",
    "GrabPointer",
    "UngrabPointer",
    "GrabButton",
    "UngrabButton",
    "ChangeActivePointerGrab",
    "GrabKeyboard",
    "UngrabKeyboard",
    "GrabKey",
    "UngrabKey",
    "AllowEvents",
    "GrabServer",
    "UngrabServer",
    "QueryPointer",
    "GetMotionEvents",
    "TranslateCoords",
    "WarpPointer",
    "SetInputFocus",
    "GetInputFocus",
    "QueryKeymap",
    "OpenFont",
    "CloseFont",
    "QueryFont",
    "QueryTextExtents",
    "ListFonts",
    "ListFontsWithInfo",
    "SetFontPath",
    "GetFontPath",
    "CreatePixmap",
    "FreePixmap",
    "CreateGC",
    "ChangeGC",
    "CopyGC",
    "SetDashes",
    "SetClipRectangles",
    "FreeGC",
    "ClearArea",
    "CopyArea",
    "CopyPlane",
    "PolyPoint",
    "PolyLine",
    "PolySegment",
    "PolyRectangle",
    "PolyArc",
    "FillPoly",
    "PolyFillRectangle",
    "PolyFillArc",
    "PutImage",
    "GetImage",
    "PolyText8",
    "PolyText16",
    "ImageText8",
    "ImageText16",
    "CreateColormap",
    "FreeColormap",
    "CopyColormapAndFree",
    "InstallColormap",
    "UninstallColormap",
    "ListInstalledColormaps",
    "AllocColor",
    "AllocNamedColor",
    "AllocColorCells",
    "AllocColorPlanes",
    "FreeColors",
    "StoreColors",
    "StoreNamedColor",
    "QueryColors",
    "LookupColor",
    "CreateCursor",
    "CreateGlyphCursor",
    "FreeCursor",
    "RecolorCursor",
    "QueryBestSize",
    "QueryExtension",
    "ListExtensions",
    "ChangeKeyboardMapping",
    "GetKeyboardMapping",
    "ChangeKeyboardControl",
    "GetKeyboardControl",
    "Bell",
    "ChangePointerControl",
    "GetPointerControl",
    "SetScreenSaver",
    "GetScreenSaver",
    "ChangeHosts",
    "ListHosts",
    "SetAccessControl",
    "SetCloseDownMode",
    "KillClient",
    "RotateProperties",
    "ForceScreenSaver",
    "SetPointerMapping",
    "GetPointerMapping",
    "SetModifierMapping",
    "GetModifierMapping",
};
// NoOperation is 127, past the table's end.
constexpr uint8_t NoOperation = 127;

// The errors whose value is a resource, a plain value, an atom.
constexpr uint8_t BadValue = 2;
constexpr uint8_t BadAtom = 5;
// Decides whether the report shows the error's value as a resource id. The codes are positions in
// CoreErrors: 3 is BadWindow, 9 BadDrawable, 14 BadIDChoice. BadValue and BadAtom also carry a
// value but are absent here, since XErrorLines tests for them first and labels them differently.
bool NamesAResource(uint8_t code) {
    switch (code) {
        case 3:
        case 4:
        case 6:
        case 7:
        case 9:
        case 12:
        case 13:
        case 14:
            return true;
        default:
            return false;
    }
}

// The values travel as C variadic arguments, so each one must have exactly the type its format
// names; that is why callers write unsigned{...} for the narrow fields and cast lengths to int.
void Line(std::string& out, const char* format, auto... values) {
    char line[160];
    const int n = std::snprintf(line, sizeof line, format, values...);
    // snprintf returns the length the whole text would have had, not what it stored, so the append
    // is capped at the 159 characters that fit beside the terminator. A negative result means
    // formatting failed, and nothing is added.
    if (n > 0) {
        out.append(line, std::min<size_t>(static_cast<size_t>(n), sizeof line - 1));
    }
}

}  // namespace

// Code 0 and codes above 17 give an empty view. Code 3 reads CoreErrors[2], which is BadWindow.
// The view points at a string literal, so it stays valid for the whole run.
std::string_view CoreErrorName(uint8_t code) {
    return code >= 1 && code <= CoreErrors.size() ? CoreErrors[code - 1] : std::string_view{};
}

std::string_view CoreRequestName(uint8_t majorOpcode) {
    // Tested apart from the table, which ends at 119: opcodes 120 to 126 have no name, and 127
    // would otherwise fail the range check below.
    if (majorOpcode == NoOperation) {
        return "NoOperation";
    }
    return majorOpcode >= 1 && majorOpcode <= CoreRequests.size() ? CoreRequests[majorOpcode - 1]
                                                                  : std::string_view{};
}

// Neither name has to be known: a missing one changes what a line holds, but the line is still
// written.
std::string XErrorLines(const XErrorReport& error, std::string_view errorName,
                        std::string_view extension) {
    std::string out;
    const std::string_view core = CoreErrorName(error.code);
    // The core name wins, so an errorName passed along with a core code is ignored.
    const std::string_view name = !core.empty() ? core : errorName;
    if (name.empty()) {
        Line(out, "X Error of failed request:  %u\n", unsigned{error.code});
    } else {
        // A string_view need not end in a zero byte, so the length goes in as the precision, which
        // printf takes as an int.
        Line(out, "X Error of failed request:  %.*s\n", static_cast<int>(name.size()), name.data());
    }
    // Major opcodes from 128 up belong to extensions. There the major opcode names only the
    // extension, and the minor one tells which of its requests failed.
    const bool extensionRequest = error.majorOpcode >= 128;
    const std::string_view request =
        extensionRequest ? extension : CoreRequestName(error.majorOpcode);
    // The X_ prefix goes before core names only. Opcode 72 gives "72 (X_PutImage)", 130 with the
    // extension "MIT-SHM" gives "130 (MIT-SHM)", and a request without a known name leaves the
    // parentheses empty.
    Line(out, "  Major opcode of failed request:  %u (%s%.*s)\n", unsigned{error.majorOpcode},
         extensionRequest || request.empty() ? "" : "X_", static_cast<int>(request.size()),
         request.data());
    if (extensionRequest) {
        Line(out, "  Minor opcode of failed request:  %u\n", unsigned{error.minorOpcode});
    }
    // One field serves three meanings, and the code picks the label. Other errors, such as
    // BadMatch or an extension's own, get no line for it.
    if (error.code == BadValue) {
        Line(out, "  Value in failed request:  0x%x\n", unsigned{error.resource});
    } else if (error.code == BadAtom) {
        Line(out, "  AtomID in failed request:  0x%x\n", unsigned{error.resource});
    } else if (NamesAResource(error.code)) {
        Line(out, "  Resource id in failed request:  0x%x\n", unsigned{error.resource});
    }
    Line(out, "  Serial number of failed request:  %u\n", unsigned{error.sequence});
    return out;
}
