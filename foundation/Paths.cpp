/*
 * Decides whether a wide name may become a file path and does the narrowing. BuildDataPath checks
 * the name first and joins it to the folder only when it is accepted. The folder itself is not
 * checked, so it must not come from data.
 */
#include "foundation/Paths.h"

#include <cctype>
#include <vector>

namespace {

bool IsDeviceName(std::string_view component)
{
    // The base name (up to the first dot) decides, as on the platform.
    const std::string_view base = component.substr(0, component.find('.'));
    std::string upper;
    for (char c : base)
        upper += char(std::toupper(static_cast<unsigned char>(c)));
    // Trailing blanks are ignored by the platform too.
    while (!upper.empty() && upper.back() == ' ')
        upper.pop_back();
    if (upper == "CON" || upper == "PRN" || upper == "AUX" || upper == "NUL")
        return true;
    // Exactly four characters are required, so COM1 is refused while COM0 and COM10 pass.
    if (upper.size() == 4 && (upper.compare(0, 3, "COM") == 0 || upper.compare(0, 3, "LPT") == 0))
        return upper[3] >= '1' && upper[3] <= '9';
    return false;
}

} // namespace

std::string NarrowPath(std::u16string_view path)
{
    std::string out;
    out.reserve(path.size());
    for (char16_t u : path)
        out += char(u & 0xFF);
    return out;
}

bool IsAcceptablePathName(std::u16string_view name, PathRule rule)
{
    // A zero unit would cut the path short once used as a C string. Units from 0xFF80 up are
    // sign-extended bytes: 0xFFE9 narrows back to 0xE9.
    for (char16_t u : name)
        if (u == 0 || (u >= 0x100 && u < 0xFF80))
            return false;
    if (rule == PathRule::Lossless)
        return true;
    const std::string narrow = NarrowPath(name);
    if (narrow.empty() || narrow[0] == '/' || narrow[0] == '\\' || narrow.find(':') != std::string::npos)
        return false;
    size_t start = 0;
    // For "a/b" the components start at 0 and 2; start then becomes 4, past the size of 3, and the
    // loop ends.
    while (start <= narrow.size()) {
        size_t end = narrow.find_first_of("/\\", start);
        if (end == std::string::npos)
            end = narrow.size();
        const std::string_view component(narrow.data() + start, end - start);
        if (component == ".." || IsDeviceName(component))
            return false;
        start = end + 1;
    }
    return true;
}

std::string BuildDataPath(std::u16string_view folder, std::u16string_view name, PathRule rule)
{
    if (!IsAcceptablePathName(name, rule))
        ThrowFileProblem();
    return NarrowPath(folder) + NarrowPath(name);
}
