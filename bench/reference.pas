{ The same demonstration in Free Pascal, on its own run-time library (linked
  statically, no C library): the second reference that the benchmark measures
  the program against. Each field is flushed as it is written, so that it
  makes the same writes as the program: seven fields, then the line end. }
program reference;

type
  link = ^cell;
  cell = record
    value: longint;
    next: link;
  end;

var
  mylink, anotherlink: link;

begin
  new(mylink);
  write(mylink^.value:11); flush(output);
  mylink^.next := nil;
  mylink^.value := 37;
  write(mylink^.value:11); flush(output);
  anotherlink := mylink;
  write(mylink^.value:11); flush(output);
  write(anotherlink^.value:11); flush(output);
  anotherlink^.value := 48;
  mylink^.next := anotherlink;
  write(mylink^.value:11); flush(output);
  write(anotherlink^.value:11); flush(output);
  write(anotherlink^.next^.value:11); flush(output);
  writeln;
end.
