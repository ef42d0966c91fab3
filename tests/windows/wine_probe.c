/* Prints a known line. wine without support for this program's word size prints nothing and
   still exits with 0, so only the line shows that the build's programs really run. */
#include <stdio.h>

int main(void) {
    puts("wine runs this build's programs");
    return 0;
}
