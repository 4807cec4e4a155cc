/* Reads a message file with GMime and prints what a GMime-based mail
 * program would take from it: the decoded subject, the sender's display
 * name, and for each leaf part its type, file name and the FNV-1a hash and
 * length of its decoded content. */
#include <fcntl.h>
#include <gmime/gmime.h>
#include <stdio.h>

static void leaf(GMimeObject *parent, GMimeObject *part, gpointer data) {
    (void)parent;
    (void)data;
    if (!GMIME_IS_PART(part)) return;
    GMimeContentType *ct = g_mime_object_get_content_type(part);
    const char *name = g_mime_part_get_filename(GMIME_PART(part));
    GMimeDataWrapper *w = g_mime_part_get_content(GMIME_PART(part));
    GMimeStream *mem = g_mime_stream_mem_new();
    if (w) g_mime_data_wrapper_write_to_stream(w, mem);
    GByteArray *bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(mem));
    unsigned long long h = 1469598103934665603ULL;
    for (guint i = 0; i < bytes->len; i++) h = (h ^ bytes->data[i]) * 1099511628211ULL;
    char *type = g_mime_content_type_get_mime_type(ct);
    printf("part %s name=%s len=%u hash=%016llx\n", type, name ? name : "", bytes->len, h);
    g_free(type);
    g_object_unref(mem);
}

int main(int argc, char **argv) {
    if (argc != 2) return 2;
    g_mime_init();
    GMimeStream *in = g_mime_stream_fs_open(argv[1], O_RDONLY, 0, NULL);
    if (!in) return 1;
    GMimeParser *p = g_mime_parser_new_with_stream(in);
    GMimeMessage *m = g_mime_parser_construct_message(p, NULL);
    if (!m) return 1;
    const char *subject = g_mime_message_get_subject(m);
    printf("subject %s\n", subject ? subject : "");
    InternetAddressList *from = g_mime_message_get_from(m);
    if (from && internet_address_list_length(from) > 0) {
        const char *n = internet_address_get_name(internet_address_list_get_address(from, 0));
        printf("from %s\n", n ? n : "");
    }
    g_mime_message_foreach(m, leaf, NULL);
    return 0;
}
