/*
 * Holds the table of loop lengths and converts one entry at a time from its 44100 Hz value to
 * another sample rate.
 */
#include "engine/BlurNodeLengths.h"

#include <algorithm>
#include <cmath>

namespace sablor
{

const int32_t blurNodeLengthTable[numBlurNodeLengthRows][numBlurNodes] = {
    { 1117, 1217, 1297, 1409, 1483, 1567, 1637, 1741 },
    { 1123, 1223, 1301, 1423, 1487, 1571, 1657, 1747 },
    { 1129, 1229, 1303, 1427, 1489, 1579, 1663, 1753 },
    { 1151, 1231, 1307, 1429, 1493, 1583, 1667, 1759 },
    { 1153, 1237, 1319, 1433, 1499, 1597, 1669, 1777 },
    { 1163, 1249, 1321, 1439, 1511, 1601, 1693, 1783 },
    { 1171, 1259, 1327, 1447, 1523, 1607, 1697, 1787 },
    { 1181, 1277, 1361, 1451, 1531, 1609, 1699, 1789 },
    { 1187, 1279, 1367, 1453, 1543, 1613, 1709, 1801 },
    { 1193, 1283, 1373, 1459, 1549, 1619, 1721, 1811 },
    { 1201, 1289, 1381, 1471, 1553, 1621, 1723, 1823 },
    { 1213, 1291, 1399, 1481, 1559, 1627, 1733, 1831 },
};

int32_t blurNodeBaseLength (int32_t tableEntry, double sampleRate) noexcept
{
    // Written as a negated test so that NaN, which fails every comparison, also returns the entry
    // unchanged.
    if (! (sampleRate > 0.0 && std::isfinite (sampleRate)) || sampleRate == 44100.0)
        return tableEntry;

    // At 48000 Hz the entry 1117 becomes 1215.78 and rounds to 1216, so a scaled length need not
    // be prime.
    const auto scaled = std::round (sampleRate / 44100.0 * (double) tableEntry);

    // Rates this far out are refused before they get here; the cap only keeps the cast defined.
    return (int32_t) std::clamp (scaled, 1.0, 1.0e8);
}

} // namespace sablor
