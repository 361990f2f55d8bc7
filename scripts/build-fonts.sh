#!/usr/bin/env bash
# Rebuilds the page's three EB Garamond woff2 files and their licence text in
# Source/ui/public/fonts/. The built files are committed; run this only to change
# them. It installs fonttools and brotli for itself; neither the build nor CI needs them.
#
# Source: the complete static EB Garamond 1.003 instances that npm's
# @expo-google-fonts/eb-garamond carries (Debian's fonts-ebgaramond has an older
# release whose bold face holds only Basic Latin).
set -euo pipefail

ROOT="$(cd "$(dirname "$0")/.." && pwd)"
OUT="$ROOT/Source/ui/public/fonts"
PACKAGE="@expo-google-fonts/eb-garamond@0.4.3"

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
missing=()
for p in python3-fonttools python3-brotli; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ]; then
    $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$work" && npm pack --silent "$PACKAGE" >/dev/null && tar xzf ./*.tgz)
src="$work/package"

# Latin, Latin-1, Latin Extended-A and a few further letters, spacing and combining
# accents, general punctuation with the typographic spaces, the arrows, maths signs,
# euro, numero, trade mark, the triangles, the floral hearts and the f-ligatures.
UNICODES="U+0020-007E,U+00A0-00FF,U+0100-017F,U+0192,U+0218-021B,U+0237,U+02BB-02BC,U+02C6-02DD,\
U+0300-036F,U+2000-206F,U+20AC,U+2116,U+2122,U+2190-2199,U+2212,U+2260,U+2264-2265,U+25B2-25C5,\
U+2619,U+2766-2767,U+FB00-FB04"

/usr/bin/python3 - "$src" "$OUT" "$UNICODES" <<'PY'
import sys
from fontTools import subset
from fontTools.ttLib import TTFont

src, out, unicodes = sys.argv[1:4]
faces = {
    "Regular": "400Regular/EBGaramond_400Regular.ttf",
    "Italic": "400Regular_Italic/EBGaramond_400Regular_Italic.ttf",
    "Bold": "700Bold/EBGaramond_700Bold.ttf",
}
options = subset.Options()
options.flavor = "woff2"
options.name_IDs = ["*"]
options.notdef_outline = True
ranges = subset.parse_unicodes(unicodes)

for face, path in faces.items():
    font = TTFont(f"{src}/{path}")
    subsetter = subset.Subsetter(options)
    subsetter.populate(unicodes=ranges)
    subsetter.subset(font)

    # The metrics of Times New Roman, the page's fallback serif, so that line boxes
    # stay put whether or not the served face has loaded.
    hhea, os2 = font["hhea"], font["OS/2"]
    hhea.ascent, hhea.descent, hhea.lineGap = 891, -216, 42
    os2.sTypoAscender, os2.sTypoDescender, os2.sTypoLineGap = 891, -216, 42
    os2.fsSelection |= 1 << 7  # USE_TYPO_METRICS
    font.flavor = "woff2"
    font.save(f"{out}/EBGaramond-{face}.woff2")
PY

cp "$src/LICENSE_FONT" "$OUT/OFL.txt"
ls -l "$OUT"
