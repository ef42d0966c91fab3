package kerbit;

/** Carries the handle of a device out of {@link Driver#jKerbitOpen}. */
public class Handle {
    /** The device's handle; 0 after a failed open. */
    public int handle;
}
