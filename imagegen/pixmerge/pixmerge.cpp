// pixmerge: makes a 48x48 PNG icon by scaling two pictures to 48x48 and
// compositing the second over the first by its alpha.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtk/gtk.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "atomic_file.h"
#include "picture_limits.h"

namespace {

// The size comes from the picture's header; one whose size cannot be read
// would not load either.
bool size_acceptable(const char *path)
{
    int width = 0, height = 0;
    return gdk_pixbuf_get_file_info(path, &width, &height) && !picture_too_large(width, height);
}

// The arguments, checked before anything is loaded; false when the run
// ends there, with status 1.
bool check_arguments(int argc, char **argv)
{
    if (argc < 4) {
        printf("Usage: front-png back-png output-png\n");
        return false;
    }
    const char *first_path = argv[1], *second_path = argv[2], *output = argv[3];
    if (access(first_path, F_OK) != 0 || access(second_path, F_OK) != 0)
        return false;

    // Writing over an input would lose it; the same file under another name
    // counts too.
    struct stat out_st, in_st;
    if (stat(output, &out_st) == 0) {
        for (const char *input : {first_path, second_path}) {
            if (stat(input, &in_st) == 0 && in_st.st_dev == out_st.st_dev &&
                in_st.st_ino == out_st.st_ino) {
                printf("Output %s is one of the input images.\n", output);
                return false;
            }
        }
    }
    return true;
}

// Both pictures, loaded before the output is touched; too large a picture
// is refused before it is decoded. False, with the message, when either fails.
bool load_pictures(const char *first_path, const char *second_path, GdkPixbuf **first,
                   GdkPixbuf **second)
{
    if (!size_acceptable(first_path) || !size_acceptable(second_path)) {
        printf("Error loading one of the images\n");
        return false;
    }
    *first = gdk_pixbuf_new_from_file(first_path, nullptr);
    *second = gdk_pixbuf_new_from_file(second_path, nullptr);
    if (!*first || !*second) {
        printf("Error loading one of the images\n");
        if (*first)
            g_object_unref(*first);
        if (*second)
            g_object_unref(*second);
        return false;
    }
    return true;
}

// Scaled to 48x48, ignoring the aspect ratio; kept as it is if scaling fails.
void scale_to_icon(GdkPixbuf **picture)
{
    if (gdk_pixbuf_get_width(*picture) == 48 && gdk_pixbuf_get_height(*picture) == 48)
        return;
    GdkPixbuf *scaled = gdk_pixbuf_scale_simple(*picture, 48, 48, GDK_INTERP_BILINEAR);
    if (scaled) {
        g_object_unref(*picture);
        *picture = scaled;
    }
}

// The closing message; the exit status, 1 also when it could not be printed.
int report(bool saved, const char *output)
{
    int status = 1;
    if (saved && access(output, F_OK) == 0) {
        printf("File %s created.\n", output);
        status = 0;
    } else {
        printf("OOPS.. %s was not created.\n", output);
    }
    if (fflush(stdout) != 0 || ferror(stdout))
        status = 1;
    return status;
}

} // namespace

int main(int argc, char **argv)
{
    if (!check_arguments(argc, argv))
        return 1;
    const char *output = argv[3];

    gtk_init(nullptr, nullptr);
    GdkPixbuf *first = nullptr, *second = nullptr;
    if (!load_pictures(argv[1], argv[2], &first, &second))
        return 1;
    scale_to_icon(&first);
    scale_to_icon(&second);

    /* the second over the first */
    gdk_pixbuf_composite(second, first, 0, 0, 48, 48, 0.0, 0.0, 1.0, 1.0, GDK_INTERP_HYPER, 255);

    /* save through a temporary file beside the output, then rename */
    gchar *png = nullptr;
    gsize png_size = 0;
    bool saved = gdk_pixbuf_save_to_buffer(first, &png, &png_size, "png", nullptr, nullptr);
    g_object_unref(second);
    g_object_unref(first);
    if (saved) {
        // Created like a plain new file: 0666 less the umask.
        atomic_file_options options;
        options.mode = 0666;
        options.unique_prefix = ".pixmerge-";
        atomic_file_error error;
        saved = atomic_file_replace(output, std::string(png, png_size), options, &error);
    }
    g_free(png);

    /* report */
    return report(saved, output);
}
