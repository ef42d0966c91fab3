package kerbit;

/**
 * The native methods of the jKerbit bridge, each passed straight to the Kerbit device library.
 *
 * <p>Every method returns a status: one of the KERBIT_ constants below. Blocks are the bytes
 * 0x00 and (byte) 0x80, that is 0 and -128. Calls must come one at a time; threads that share
 * the driver serialise their calls.
 */
public final class Driver {
    public static final int KERBIT_OK = 0;
    public static final int KERBIT_INVALID_HANDLE = 1;
    public static final int KERBIT_INVALID_BLOCK = 2;
    public static final int KERBIT_INVALID_ROW = 4;
    public static final int KERBIT_INVALID_COLUMN = 8;
    public static final int KERBIT_INVALID_INPUT = 16;
    public static final int KERBIT_OPEN_FAILED = 17;
    public static final int KERBIT_IO_FAILED = 20;
    public static final int KERBIT_NO_MEMORY = 21;
    /**
     * The library's status for a NULL pointer. The bridge never returns it: it answers a null
     * argument with KERBIT_NO_MEMORY before it calls the library.
     */
    public static final int KERBIT_INVALID_ARGUMENT = 22;

    static {
        NativeLibrary.load();
    }

    private Driver() {}

    /** Returns 0: the bridge is loaded. */
    public static native int jKerbitCheck();

    /** Opens the device for a logical name; the handle goes into holder (0 on failure). */
    public static native int jKerbitOpen(Handle holder, String name);

    public static native int jKerbitClose(int handle);

    public static native int jKerbitSetRow(int handle, byte block, byte[] rows);

    public static native int jKerbitSetColumn(int handle, byte block, byte[] columns);

    public static native int jKerbitSetInput(int handle, byte block, byte[] inputs);

    /** State 0 switches the block's BiCM off, any other value on. */
    public static native int jKerbitSetBiCMState(int handle, byte block, byte state);

    /**
     * Runs the block's stored settings through the device and fills holder.buffer with the
     * result bytes. A buffer longer than the result gets the result in its first bytes and
     * status 20; a shorter one gets its own length in bytes and status 0.
     */
    public static native int jKerbitGetOutput(int handle, byte block, Buffer holder);
}
