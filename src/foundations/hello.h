#ifndef SCATTERSHAPE_HELLO_H
#define SCATTERSHAPE_HELLO_H

// Confirms from R that the compiled code is loaded; always returns 0.
int wishart_hello();

#endif
