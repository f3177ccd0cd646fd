# cmake -DIN=FILE -DOUT=FILE -P crlf.cmake: copies a text with each line ended
# by CR LF, as Windows' own tools (Notepad before Windows 10 among them) need
# to show it in lines.
file(READ ${IN} text)
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUT} "${text}")
