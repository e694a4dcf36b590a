; GIMP 2.10 as an editor, in batch mode: each job opens a PNG, paints and
; exports it the way a user does through the menus.  Modes:
;   indexed  the image as GIMP opens the converters' PNG (indexed), exported
;            with the default export options
;   rgb      Image > Mode > RGB before painting, then exported
;   flatten  as rgb, then Image > Flatten Image (no alpha) before exporting
;   gpl      painted in RGB, then Image > Mode > Indexed with the exported
;            .gpl of the picture's palette ("Use custom palette", no dither,
;            unused colours kept), then exported
(define (editorlab-select image x y w h)
  (gimp-image-select-rectangle image CHANNEL-OP-REPLACE x y w h))

(define (editorlab-job file mode action x y w h r g b x1 y1 x2 y2 radius palette)
  (let* ((image (car (gimp-file-load RUN-NONINTERACTIVE file file)))
         (layer (car (gimp-image-get-active-drawable image))))
    (if (not (equal? mode "indexed"))
        (gimp-image-convert-rgb image))
    (gimp-context-set-foreground (list r g b))
    (gimp-context-set-background '(255 255 255))
    (cond ((or (equal? action "block-own") (equal? action "block-pal"))
           (editorlab-select image x y w h)
           (gimp-drawable-edit-fill layer FILL-FOREGROUND)
           (gimp-selection-none image))
          ((equal? action "brush")
           (gimp-context-set-brush "2. Hardness 050")
           (gimp-context-set-brush-size (* 2 radius))
           (gimp-context-set-antialias TRUE)
           (let ((stroke (make-vector 4 0.0)))
             (vector-set! stroke 0 (+ x1 0.5))
             (vector-set! stroke 1 (+ y1 0.5))
             (vector-set! stroke 2 (+ x2 0.5))
             (vector-set! stroke 3 (+ y2 0.5))
             (gimp-paintbrush-default layer 4 stroke)))
          ((equal? action "erase")
           (editorlab-select image x y w h)
           (gimp-drawable-edit-clear layer)
           (gimp-selection-none image)))
    (cond ((equal? mode "flatten")
           (set! layer (car (gimp-image-flatten image))))
          ((equal? mode "gpl")
           (gimp-image-convert-indexed image CONVERT-DITHER-NONE CONVERT-PALETTE-CUSTOM
                                       256 FALSE FALSE palette)))
    (set! layer (car (gimp-image-get-active-drawable image)))
    (file-png-save-defaults RUN-NONINTERACTIVE image layer file file)
    (gimp-image-delete image)))
