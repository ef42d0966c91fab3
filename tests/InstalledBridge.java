import kerbit.Driver;
import kerbit.Handle;

/** Opens the first board through the installed jar and prints what the bridge answered. */
public final class InstalledBridge {
    private InstalledBridge() {}

    public static void main(String[] arguments) {
        Handle handle = new Handle();
        int status = Driver.jKerbitOpen(handle, "Kerbit0");
        System.out.println("check " + Driver.jKerbitCheck() + " open " + status
                           + (status == Driver.KERBIT_OK && handle.handle != 0 ? " handle" : ""));
        if (status == Driver.KERBIT_OK) {
            Driver.jKerbitClose(handle.handle);
        }
    }
}
