/* The same demonstration in plain C on the C library's unbuffered stdio: the
   reference that the benchmark measures the program against. */
#include <stdio.h>
#include <stdlib.h>

struct cell {
  int value;
  struct cell *next;
};

int main(void) {
  setvbuf(stdout, NULL, _IONBF, 0);
  struct cell *mylink = malloc(sizeof *mylink);
  struct cell *anotherlink;
  if (mylink == NULL)
    return 1;
  mylink->next = NULL;
  printf("%11d", *(volatile int *)&mylink->value);
  mylink->value = 37;
  printf("%11d", mylink->value);
  anotherlink = mylink;
  printf("%11d", mylink->value);
  printf("%11d", anotherlink->value);
  anotherlink->value = 48;
  mylink->next = anotherlink;
  printf("%11d", mylink->value);
  printf("%11d", anotherlink->value);
  printf("%11d", anotherlink->next->value);
  putchar('\n');
  return 0;
}
