/* An interface library for the tests. */
#include <stdio.h>

#include "netmodule/netmodule_abi.h"

int16_t dmif_user_name(char* out, int16_t size) {
    snprintf(out, (size_t)size, "%s", "LIBUSER");
    return 0;
}

int16_t dmif_newmail_dir(const char* user, char* out, int16_t size) {
    snprintf(out, (size_t)size, "/var/mail/drops/%s", user);
    return 0;
}

int16_t dmif_mailbox_dir(const char* user, char* out, int16_t size) {
    (void)user;
    (void)out;
    (void)size;
    return 1; /* the program's own rule applies */
}
