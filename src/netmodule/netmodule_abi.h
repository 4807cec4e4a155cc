/* The binary interface between Dovrel Mail and a network module (and the
 * optional interface library). Modules are shared objects written in C or
 * C++ that include this header; the program finds each entry point by
 * the names of resource lists 233 (network module) and 222 (interface
 * library), in the order of the typedefs below.
 *
 * Every entry answers a 16-bit signed number. An entry a module does not
 * export answers -1, as does every entry when no module is loaded.
 *
 * Texts are NUL-terminated; every output buffer comes with its size in
 * bytes, and a module never writes more than that, terminator included.
 *
 * Failures: each entry point answers its own codes; the program reports
 * them.
 */
#ifndef DM_NETMODULE_ABI_H
#define DM_NETMODULE_ABI_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define DMNW_INTERFACE_VERSION 0x0231
/* The first argument of dmnw_initialise. */
#define DMNW_INITIALISE_ARGUMENT 256

/* Module flags (dmnw_identity.module_flags). */
#define DMNW_PROGRAM_CREATES_FILES 0x1 /* the program creates local mailbox files */
#define DMNW_MODULE_FILTERS 0x2        /* object scans apply the pattern themselves */
#define DMNW_NO_CONNECTIONS 0x4        /* no list of logged-in users */

/* Object kinds of lookups and scans. */
#define DMNW_KIND_USER 1
#define DMNW_KIND_GROUP 2
#define DMNW_KIND_CONNECTION 4
#define DMNW_KIND_SERVER 16

/* dmnw_attach's refusals. */
#define DMNW_UNKNOWN_HOST (-7)
#define DMNW_NO_SUCH_USER (-6)
#define DMNW_NOT_AUTHORISED (-2)

/* dmnw_user_lookup's answers besides 0 (known user). */
#define DMNW_NO_MAILBOX (-7)

/* Delivery preparation: modes, and flag bits of a non-negative answer. */
#define DMNW_DELIVER_MHS 1
#define DMNW_DELIVER_LOCAL 3
#define DMNW_DELIVERY_NO_NOTICE 0x2  /* do not notify the recipient */
#define DMNW_DELIVERY_REFUSED 0x4    /* the mailbox refuses mail */
#define DMNW_DELIVERY_NO_CONFIRM 0x8 /* the recipient cannot confirm reading */
#define DMNW_DELIVERY_ALSO 0x10      /* with a redirection: deliver here as well */
#define DMNW_DELIVERY_REDIRECT 0x1000

/* The sizes of texts the program passes. */
#define DMNW_DETAIL_SIZE 60  /* each of the three user-detail texts */
#define DMNW_MEMBER_SIZE 100 /* a group member's name */
#define DMNW_INFO_SIZE 4096  /* module information */

/* A text of the identity record: the program allocates capacity bytes for
 * a text whose capacity is not 0 after dmnw_initialise; a text whose
 * capacity is 0 is supplied by the module (pointer to its own storage). */
typedef struct dmnw_text {
    char* text;
    int16_t capacity;
} dmnw_text;

/* The system settings (DMSYSTEM.INI) as the module sees them. */
typedef struct dmnw_system_values {
    long option;
    const char* newmail_template;
    const char* mailbox_template;
    const char* interface_library;
    const char* network_module;
} dmnw_system_values;

/* The network identity record: one instance, handed to the module by
 * address. The capacities set before dmnw_initialise are those of
 * module-less mode (48, 128, 128, 48, 0, 0, 128, 128, 0, 48). */
typedef struct dmnw_identity {
    uint16_t interface_version; /* DMNW_INTERFACE_VERSION */
    uint16_t module_flags;
    dmnw_text user_name;
    dmnw_text home_dir;
    dmnw_text newmail_dir;
    dmnw_text organisation;
    dmnw_text unnamed;
    dmnw_text domain;
    dmnw_text mhs_workgroup;
    dmnw_text mhs_base;
    dmnw_text file_server;
    dmnw_text user_name2;
    uint16_t internet_flags;
    uint16_t mhs_flags;
    char time_zone[16];
    char mhs_time_zone[16]; /* at most 15 characters */
    uint8_t reserved[6];
    const dmnw_system_values* system_values;
    uint16_t address_field_length; /* 256 */
    uint16_t reply_field_length;   /* 128 */
} dmnw_identity;

/* The user details: two forwarding addresses, the full name, and the
 * delivery flags (0x2 no new-mail notices, 0x4 delivery disabled, 0x8
 * reading confirmations refused, 0x10 deliver even when forwarding). */
typedef struct dmnw_details {
    char forward_local[DMNW_DETAIL_SIZE];
    char forward_internet[DMNW_DETAIL_SIZE];
    char full_name[DMNW_DETAIL_SIZE];
    uint16_t flags;
} dmnw_details;

/* The network module's 31 entries, in the order of resource list 233. */
typedef int16_t (*dmnw_initialise_fn)(int16_t argument, dmnw_identity* id); /* >= 1 accepted */
typedef int16_t (*dmnw_attach_fn)(dmnw_identity* id, const char* server, const char* user);
typedef int16_t (*dmnw_detach_fn)(dmnw_identity* id);
/* Answers the object's kind (DMNW_KIND_*) or a negative number. */
typedef int16_t (*dmnw_object_lookup_fn)(const char* name, int16_t kind, char* name_out,
                                         int16_t name_size, char* full_out, int16_t full_size);
/* Scans: start answers the first object (>= 0) and a handle; next the
 * following one; negative = no more. */
typedef int16_t (*dmnw_scan_start_fn)(const char* pattern, int16_t kind, void** handle,
                                      char* name_out, int16_t name_size, char* full_out,
                                      int16_t full_size);
typedef int16_t (*dmnw_scan_next_fn)(void* handle, char* name_out, int16_t name_size,
                                     char* full_out, int16_t full_size);
typedef int16_t (*dmnw_scan_end_fn)(void* handle);
/* set 0 fills details; set 1 stores them. */
typedef int16_t (*dmnw_user_details_fn)(const char* user, dmnw_details* details, int16_t set);
/* Member scans answer 1 while members follow. */
typedef int16_t (*dmnw_member_scan_start_fn)(const char* group, void** handle, char* member,
                                             int16_t member_size);
typedef int16_t (*dmnw_member_scan_next_fn)(void* handle, char* member, int16_t member_size);
typedef int16_t (*dmnw_member_scan_end_fn)(void* handle);
/* 0 not a member, -1 the query failed (no such group), else a member. */
typedef int16_t (*dmnw_group_membership_fn)(const char* group, const char* user);
/* Answers the DMNW_DELIVERY_* flags (>= 0) or a negative code; fills the
 * recipient's mailbox directory and a redirection address. */
typedef int16_t (*dmnw_delivery_prepare_fn)(int16_t mode, const char* address,
                                            int32_t size_estimate, void** handle,
                                            char* mailbox_dir, int16_t dir_size,
                                            char* redirect, int16_t redirect_size);
typedef int16_t (*dmnw_delivery_create_file_fn)(void* handle, char* file_name, int16_t size);
typedef int16_t (*dmnw_delivery_add_recipient_fn)(void* handle, const char* address);
typedef int16_t (*dmnw_delivery_finish_fn)(void* handle); /* 0 = failed */
typedef int16_t (*dmnw_delivery_abort_fn)(void* handle);
typedef int16_t (*dmnw_send_message_fn)(const char* recipient, const char* text);
typedef int16_t (*dmnw_check_password_fn)(const char* user, const char* password); /* 0 = right */
/* Fills year % 100, month, day, hour, minute, second, weekday; 0 = failed. */
typedef int16_t (*dmnw_date_time_fn)(uint8_t date[7]);
/* 0 known, DMNW_NO_MAILBOX, -6 or -1 unknown, -2 not allowed; fills the
 * user's canonical name. */
typedef int16_t (*dmnw_user_lookup_fn)(const char* name, char* out, int16_t out_size,
                                       int16_t mode);
/* The address of a user or group (the current user for NULL). */
typedef int16_t (*dmnw_user_address_fn)(const char* user, char* out, int16_t out_size);
typedef int16_t (*dmnw_module_info_fn)(char* out, int16_t out_size, const char* line_separator);
/* Non-zero: the user has the rights of a supervisor. */
typedef int16_t (*dmnw_user_rights_fn)(const char* user, int16_t zero);
typedef int16_t (*dmnw_file_owner_fn)(const char* path, char* name_out, int16_t size); /* 0 = given */
typedef int16_t (*dmnw_internet_name_fn)(char* out, int16_t size); /* 1 = filled */
typedef int16_t (*dmnw_user_list_texts_fn)(char* label, int16_t label_size, char* server,
                                           int16_t server_size); /* 1 = filled */
/* Non-zero: the logged-in user changed. */
typedef int16_t (*dmnw_identity_changed_fn)(char* work, int16_t work_size);
typedef int16_t (*dmnw_reattach_fn)(char* work, dmnw_identity* id);
typedef int16_t (*dmnw_reserved_fn)(void);

/* The interface library's five entries, in the order of resource list
 * 222. The name and directory entries answer 0 when they filled out. */
typedef int16_t (*dmif_user_name_fn)(char* out, int16_t size);
typedef int16_t (*dmif_newmail_dir_fn)(const char* user, char* out, int16_t size);
typedef int16_t (*dmif_mailbox_dir_fn)(const char* user, char* out, int16_t size);
typedef int16_t (*dmif_user_details_fn)(const char* user, dmnw_details* details, int16_t set);
typedef int16_t (*dmif_reserved_fn)(void);

#ifdef __cplusplus
}
#endif

#endif
