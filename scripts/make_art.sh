#!/usr/bin/env bash
# Draws the program's pictures into assets/: the two banners (baseline JPEG, three colour
# components, 96 dpi) and the program icon. Needs ImageMagick, fonts-wqy-microhei and
# fonts-dejavu-core. The results are committed; the build only carries them.
set -euo pipefail
cd "$(dirname "$0")/../assets"
CJK=/usr/share/fonts/truetype/wqy/wqy-microhei.ttc
SANS=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf
JPEG=(-strip -colorspace sRGB -type TrueColor -interlace none -sampling-factor 2x2
      -density 96 -units PixelsPerInch -quality 92)

# Top banner, 764 x 100: dark-red strip, the title, the shop line, musical notes at the right.
convert -size 764x100 gradient:'#8e1414-#4a0606' \
  \( -size 764x100 xc:none -fill 'rgba(255,255,255,0.06)' \
     -draw "polygon 430,0 520,0 440,100 350,100" -draw "polygon 540,0 570,0 490,100 460,100" \) \
  -composite \
  -fill '#2b0202' -draw "rectangle 0,96 764,100" \
  -font "$SANS" -pointsize 38 -fill 'rgba(0,0,0,0.45)' -annotate +22+50 'Lumaren MC Quellon' \
  -fill white -annotate +20+48 'Lumaren MC Quellon' \
  -font "$CJK" -pointsize 15 -fill '#ffd83a' \
  -annotate +22+82 'Lumaren 音响旗舰店：声卡 · 麦克风 · 监听耳机 · 主播音箱，正品包邮，欢迎选购！' \
  -font "$SANS" -pointsize 34 -fill '#ffcf4a' -annotate +650+52 '♪' \
  -pointsize 26 -fill '#ffe9a8' -annotate +690+38 '♫' \
  -pointsize 22 -fill '#f7b733' -annotate +718+72 '♩' \
  -pointsize 18 -fill '#ffe9a8' -annotate +628+84 '♬' \
  "${JPEG[@]}" banner_top.jpg

# Lower banner, 280 x 69: three mascots at the left, two community logos at the right, all in
# the top 56 rows that its box shows; below them a thin grey line on white.
mvg=$(mktemp --suffix=.mvg)
trap 'rm -f "$mvg"' EXIT
{
  for face in "26 #ffcf4a" "74 #7ed0f5" "122 #ff9aa8"; do
    set -- $face
    x=$1 c=$2   # a round cartoon face with a headset
    cat <<MVG
fill '$c' stroke '#333333' stroke-width 1.5 circle $x,29 $((x + 19)),29
fill white stroke none circle $((x - 7)),24 $((x - 2)),24 circle $((x + 7)),24 $((x + 12)),24
fill '#222222' circle $((x - 6)),25 $((x - 4)),25 circle $((x + 8)),25 $((x + 10)),25
fill none stroke '#222222' stroke-width 2 arc $((x - 8)),29 $((x + 8)),43 20,160
stroke '#444444' stroke-width 3 arc $((x - 22)),5 $((x + 22)),41 190,350
fill '#444444' stroke none roundrectangle $((x - 24)),23 $((x - 18)),37 2,2
roundrectangle $((x + 18)),23 $((x + 24)),37 2,2
MVG
  done
  cat <<MVG
fill '#e8f1ff' stroke '#2f6fde' stroke-width 1.5 roundrectangle 160,3 214,53 9,9
fill '#2f6fde' stroke none circle 187,21 187,10
fill white polygon 183,15 183,27 194,21
fill '#fff1e6' stroke '#e8692c' stroke-width 1.5 roundrectangle 220,3 274,53 9,9
fill '#e8692c' stroke none roundrectangle 231,10 263,29 6,6
polygon 238,29 246,29 235,36
stroke none fill '#d8d8d8' rectangle 8,60 272,60
font '$SANS' font-size 8.5
fill '#2f6fde' text 167,47 'VoxRoom'
fill '#e8692c' text 228,47 'ChatDen'
MVG
} > "$mvg"
convert -size 280x69 xc:white -draw "$(cat "$mvg")" "${JPEG[@]}" banner_lower.jpg

# Program icon: a red rounded square with a white note.
convert -size 256x256 xc:none \
  -fill '#b0201c' -draw "roundrectangle 8,8 248,248 48,48" \
  -fill '#d63a30' -draw "roundrectangle 8,8 248,128 48,48" -draw "rectangle 8,80 248,128" \
  -font "$SANS" -pointsize 170 -fill white -gravity center -annotate +0+8 '♫' \
  -depth 8 icon.png

# The same icon for Windows, in the sizes Explorer asks for.
convert icon.png -define icon:auto-resize=256,64,48,32,16 icon.ico

# The same icon for Linux menus, in the hicolor theme's sizes.
for size in 16 24 32 48 64 128 256; do
  convert icon.png -resize "${size}x${size}" -strip "PNG32:../packaging/linux/icons/$size.png"
done
echo "Pictures written to $(pwd) and ../packaging/linux/icons"
