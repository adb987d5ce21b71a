// Draws the 48x48 application icon: a red desk telephone seen from the
// front, handset on top, push-button keypad below.
// Usage: draw_icon OUTPUT.png (the build makes it as tolvo_draw_icon; after a
// change, run it on softphone/ui/tolvo.png and commit the new picture).
#include <cairo.h>
#include <cmath>
#include <cstdio>

static void rounded_rect(cairo_t *cr, double x, double y, double w, double h, double r)
{
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
    cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

static void red_fill(cairo_t *cr, double y0, double y1)
{
    cairo_pattern_t *p = cairo_pattern_create_linear(0, y0, 0, y1);
    cairo_pattern_add_color_stop_rgb(p, 0, 0.95, 0.25, 0.22);
    cairo_pattern_add_color_stop_rgb(p, 1, 0.62, 0.04, 0.04);
    cairo_set_source(cr, p);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(p);
    cairo_set_source_rgb(cr, 0.35, 0.0, 0.0);
    cairo_set_line_width(cr, 1.0);
    cairo_stroke(cr);
}

static void draw_body(cairo_t *cr)
{
    // Trapezoid base, wider at the bottom.
    cairo_new_path(cr);
    cairo_move_to(cr, 11.5, 15.5);
    cairo_line_to(cr, 36.5, 15.5);
    cairo_curve_to(cr, 39.5, 15.5, 40.5, 17.0, 41.0, 19.5);
    cairo_line_to(cr, 45.5, 42.0);
    cairo_curve_to(cr, 46.0, 45.0, 45.0, 46.5, 42.0, 46.5);
    cairo_line_to(cr, 6.0, 46.5);
    cairo_curve_to(cr, 3.0, 46.5, 2.0, 45.0, 2.5, 42.0);
    cairo_line_to(cr, 7.0, 19.5);
    cairo_curve_to(cr, 7.5, 17.0, 8.5, 15.5, 11.5, 15.5);
    cairo_close_path(cr);
    red_fill(cr, 15, 47);
}

static void draw_handset(cairo_t *cr)
{
    // Cradle prongs under the two ends of the handset.
    cairo_set_source_rgb(cr, 0.45, 0.02, 0.02);
    cairo_rectangle(cr, 10, 12, 5, 5);
    cairo_rectangle(cr, 33, 12, 5, 5);
    cairo_fill(cr);

    // Ear and mouth pieces, then the grip joining them.
    cairo_new_path(cr);
    rounded_rect(cr, 1.5, 5.5, 13, 10, 4);
    rounded_rect(cr, 33.5, 5.5, 13, 10, 4);
    red_fill(cr, 5, 16);
    cairo_new_path(cr);
    rounded_rect(cr, 5.5, 1.5, 37, 8, 4);
    red_fill(cr, 1, 10);

    // Highlight along the grip.
    cairo_set_source_rgba(cr, 1, 1, 1, 0.45);
    cairo_set_line_width(cr, 1.5);
    cairo_move_to(cr, 10, 3.8);
    cairo_line_to(cr, 38, 3.8);
    cairo_stroke(cr);
}

static void draw_keypad(cairo_t *cr)
{
    cairo_new_path(cr);
    rounded_rect(cr, 12.5, 19.5, 23, 24, 2.5);
    cairo_set_source_rgb(cr, 0.92, 0.90, 0.86);
    cairo_fill_preserve(cr);
    cairo_set_source_rgb(cr, 0.35, 0.0, 0.0);
    cairo_set_line_width(cr, 1.0);
    cairo_stroke(cr);

    for (int row = 0; row < 4; row++) {
        for (int col = 0; col < 3; col++) {
            double x = 14.5 + col * 7;
            double y = 21.5 + row * 5.5;
            cairo_new_path(cr);
            rounded_rect(cr, x, y, 5, 4, 1.2);
            cairo_set_source_rgb(cr, 0.25, 0.25, 0.28);
            cairo_fill(cr);
            cairo_rectangle(cr, x + 1, y + 0.8, 3, 1);
            cairo_set_source_rgb(cr, 0.65, 0.65, 0.7);
            cairo_fill(cr);
        }
    }
}

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: draw_icon OUTPUT.png\n");
        return 2;
    }
    cairo_surface_t *surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 48, 48);
    cairo_t *cr = cairo_create(surface);
    draw_body(cr);
    draw_handset(cr);
    draw_keypad(cr);
    cairo_destroy(cr);
    cairo_status_t status = cairo_surface_write_to_png(surface, argv[1]);
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS) {
        fprintf(stderr, "draw_icon: %s\n", cairo_status_to_string(status));
        return 1;
    }
    return 0;
}
