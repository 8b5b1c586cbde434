/* The program's icon (MAINICON), carried inside the executable in a section of its own,
   .rsrc.MAINICON, holding the icon file's bytes unchanged: where a Windows build keeps it among
   its resources. The program never reads it: the window class has no icon. Tools that show an
   executable's icon, and the install test, find it by the section name. */
__asm__(".pushsection .rsrc.MAINICON,\"a\",@progbits\n"
        ".incbin \"" VARNELLE_ICON_FILE "\"\n"
        ".popsection\n");
