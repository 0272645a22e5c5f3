"""A folder of its own for the program: links to the program and the modules beside it, with a
bundle (when there is one) as its Resources, since the program reads its scripts beside itself."""
import os
import shutil


def program_folder(program, bundle, folder):
    """Fills folder and returns the path of the program in it."""
    bin_dir = os.path.dirname(program)
    for name in os.listdir(bin_dir):
        source = os.path.join(bin_dir, name)
        if not os.path.isfile(source):
            continue
        try:
            os.link(source, os.path.join(folder, name))
        except OSError:
            shutil.copy2(source, os.path.join(folder, name))
    if bundle:
        shutil.copytree(bundle, os.path.join(folder, "Resources"))
    return os.path.join(folder, os.path.basename(program))
