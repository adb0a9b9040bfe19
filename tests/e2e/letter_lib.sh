# The letter as the printer receives it, for the e2e scripts. Source this file.
#   letter_bytes NAME ADDR1 ADDR2 [ADDR3]   the expected letter, dated LETTER_DATE
#                            (the line of the date; December 25, 1999 unless set)
#   letter_dated_today       sets LETTER_DATE to today, as the program dates the letter

letter_dated_today() { LETTER_DATE=$(LC_ALL=C date +'%B %d, %Y'); }
crlf_lines() { printf '%s\r\n' "$@"; }
letter_bytes() {  # NAME ADDR1 ADDR2 [ADDR3]
  local name=$1 line1=$2 line2=$3 indent='                   '
  crlf_lines '' '' '' '' '' "${LETTER_DATE:-December 25, 1999}" '' '' 'Zentravoltaics Corporation' 'PO Box 1093' \
    'Tolvik, ND  58990' '' '' 'Dear Sirs,' '' 'I have received a copy of your ZEMLOR program.' '' \
    ' __ ' '|__|  Please place my name on your maillist.' '' \
    "$indent$name" "$indent$line1" "$indent$line2"
  (($# == 4)) && crlf_lines "$indent$4"
  crlf_lines '' ' __ ' "|__|  I'm enclosing a donation. (\$15 suggested)." '' '' \
    "${indent}Thank You." '' '' '' '' "${indent}____________________" "$indent$name" '' '' \
    'Feedback comments (handwritten ok):' $'\f' $'\f'
}
