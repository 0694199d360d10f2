/* The host services the example programs register: malloc/free with a count of the blocks the
 * stack holds, recursive pthread mutexes, and the caller's log. C99, public headers only. */
#ifndef ZOR_EXAMPLES_EXAMPLE_HOST_H
#define ZOR_EXAMPLES_EXAMPLE_HOST_H

#include "zorhttp/service.h"

/* Registers the service table, then the log callback (registration clears the callbacks, so
 * they come after it). 0 on success. */
int ExampleHostRegister(HttpLogCallBackFunc pfnLog);
/* Blocks handed to the stack and not yet given back. */
long ExampleHostLiveBlocks(void);

#endif
