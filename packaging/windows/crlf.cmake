# cmake -DIN=FILE -DOUT=FILE -P crlf.cmake: copies a text with each line ended
# by CR LF, as Windows' own tools need to show it in lines (Notepad did
# before Windows 10 version 1809).
file(READ ${IN} text)
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUT} "${text}")
