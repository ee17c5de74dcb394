import { errorShown } from '../../diagnostics';
import { FeedbackSheet } from '../../feedback/FeedbackSheet';
import { ToastHost } from '../../ui/toast/ToastHost';
import { useServices } from '../services/services';
import { AppShell } from '../shell/AppShell';
import { UpdateInstallSheet } from '../updates/UpdateInstallSheet';

/** The page's root: the toast host around the shell and the one feedback sheet, so anything in them can raise a toast. */
export function App() {
  const { client } = useServices();
  return (
    // Every error toast is reported by its code alone.
    <ToastHost onError={errorShown}>
      <AppShell />
      <FeedbackSheet client={client} />
      <UpdateInstallSheet />
    </ToastHost>
  );
}
